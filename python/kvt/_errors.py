"""The one exception of the package: a failed call with its status code."""
from __future__ import annotations

from . import _codes

# Socket errors of the platform socket library appear as 6600 minus their number.
_SOCKET_ERROR_BASE = 6600
_SOCKET_ERROR_FIRST = 10000


def _by_value(table: dict[str, tuple[int, str]]) -> dict[int, tuple[str, str]]:
    found: dict[int, tuple[str, str]] = {}
    for name, (value, text) in table.items():
        found.setdefault(value, (name, text))
    return found


_DEVLINK = _by_value(_codes.DEVLINK)
# The network access library adds its own codes and passes the device link's through.
_NETACCESS = {**_DEVLINK, **_by_value(_codes.NETACCESS)}


def code_name(code: int, library: str = "devlink") -> str:
    """The name of status `code` as the library's public header gives it."""
    table = _NETACCESS if library == "netaccess" else _DEVLINK
    if code in table:
        return table[code][0]
    socket_error = _SOCKET_ERROR_BASE - code
    if socket_error >= _SOCKET_ERROR_FIRST:
        return f"KLTCP_SOCKET_ERROR({socket_error})"
    return "UNKNOWN"


def code_value(name: str) -> int:
    """The value of the status code named `name` (KeyError for an unknown name)."""
    for table in (_codes.DEVLINK, _codes.NETACCESS):
        if name in table:
            return table[name][0]
    raise KeyError(name)


class KvtError(Exception):
    """A library call failed.

    Attributes: ``code`` (the signed status code), ``name`` (its name in the
    public header, e.g. ``KLTCP_ERR_TIMEOUT``), ``function`` (the export that
    returned it).
    """

    def __init__(self, code: int, function: str = "", library: str = "devlink", detail: str = "") -> None:
        self.code = int(code)
        self.name = code_name(self.code, library)
        self.function = function
        table = _NETACCESS if library == "netaccess" else _DEVLINK
        description = detail or (table[self.code][1] if self.code in table else "")
        where = f"{function}: " if function else ""
        text = f"{where}{self.name} ({self.code})"
        super().__init__(f"{text}: {description}" if description else text)


class XmlRpcFault(KvtError):
    """The device answered an XML-RPC call with a fault; ``fault`` holds its struct."""

    def __init__(self, method: str, fault: object) -> None:
        self.fault = fault
        code = fault.get("faultCode", -1) if isinstance(fault, dict) else -1
        text = fault.get("faultString", "") if isinstance(fault, dict) else str(fault)
        super().__init__(int(code) if isinstance(code, int) else -1, method, "netaccess", f"fault: {text}")
        self.name = "XMLRPC_FAULT"


def is_error(code: int) -> bool:
    """Errors are -1 to -9999; 0, positive values and -10000 and below are not."""
    return -10000 < code < 0


def check(code: int, function: str, library: str = "devlink") -> int:
    """Raises KvtError for an error status; returns the status otherwise."""
    if is_error(code):
        raise KvtError(code, function, library)
    return code
