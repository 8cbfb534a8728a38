"""The status code table: generated from header text, and the names an error
carries for each library."""
from __future__ import annotations

import sys
from pathlib import Path

import pytest

sys.path.append(str(Path(__file__).resolve().parent.parent))  # generate_codes.py, after the package tried
import generate_codes  # noqa: E402

from kvt import KvtError, code_name  # noqa: E402

HEADER = """
#define KLTCP_OK 0
#define KLTCP_ERR_TIMEOUT (-3265)       /* no (complete) answer within the time-out */
#define KLTCP_ERR_NOSTART (-5)      /* could not start: open lock not taken in time, unknown
                                       connection type */
#define KLTCP_STATUS_RECORD_SIZE 200 /* a size, not a code */
#define KLTCP_SOCKET_ERROR(n) (6600 - (n))
"""


def test_generator_takes_codes_and_their_descriptions_only(tmp_path):
    header = tmp_path / "codes.h"
    header.write_text(HEADER)
    assert generate_codes.parse_header(header) == [
        ("KLTCP_OK", 0, ""),
        ("KLTCP_ERR_TIMEOUT", -3265, "no (complete) answer within the time-out"),
        ("KLTCP_ERR_NOSTART", -5, "could not start: open lock not taken in time, unknown"),
    ]
    with pytest.raises(FileNotFoundError):
        generate_codes.find_header("missing.h", [tmp_path])


@pytest.mark.parametrize("code, library, name", [
    (-5, "devlink", "KLTCP_ERR_SYNC"),
    (-5, "netaccess", "ETHER_ERR_NOSTART"),  # the network access library's own meaning first
    (-3265, "netaccess", "KLTCP_ERR_TIMEOUT"),  # passed through from the device link
    (6600 - 10060, "devlink", "KLTCP_SOCKET_ERROR(10060)"),
    (6600 - 10054, "devlink", "KLTCP_ERR_CLOSED"),  # a named code wins over the socket form
    (-1234, "devlink", "UNKNOWN"),
])
def test_names_by_library(code, library, name):
    assert code_name(code, library) == name
    error = KvtError(code, "Export", library)
    assert (error.code, error.name) == (code, name) and str(error).startswith(f"Export: {name} ({code})")
