"""Interoperation of the XML-RPC library with Python's standard xmlrpc.client.

Direction 1: the helper writes requests and method responses in the long tag
form together with a JSON picture of each value; xmlrpc.client must read the
same values. Direction 2: xmlrpc.client writes method responses (results and
a fault); the helper reads them with the library and prints their JSON
picture, which must match the values Python wrote.

Usage: python_interop.py HELPER   (standard library only, no network)
"""

import datetime
import json
import math
import re
import subprocess
import sys
import tempfile
import xmlrpc.client
from pathlib import Path

failures = []
passed = 0


def check(name, ok, detail=""):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(name)
        print(f"FAIL {name}: {detail}")


# ---- values as the library describes them ---------------------------------

DATETIME_TEXT = re.compile(r"^(\d{4})(\d{2})(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:,(\d{1,7}))?$")


def datetime_fields(text):
    m = DATETIME_TEXT.match(text)
    if not m:
        raise ValueError(f"unexpected dateTime text {text!r}")
    fields = [int(g) for g in m.groups()[:6]]
    fraction = m.group(7) or ""
    return fields + [int(fraction.ljust(7, "0")) if fraction else 0]


def python_value_of(picture):
    """The Python value that xmlrpc.client should read for a JSON picture."""
    kind, value = picture["type"], picture["value"]
    if kind in ("boolean", "int", "i8", "double", "string"):
        return value
    if kind == "dateTime":
        return value  # compared field by field
    if kind == "base64":
        return bytes.fromhex(value)
    if kind == "array":
        return [python_value_of(v) for v in value]
    if kind == "struct":
        return {k: python_value_of(v) for k, v in value.items()}
    raise ValueError(f"unexpected type {kind}")


def same(expected, read, picture):
    kind = picture["type"]
    if kind == "boolean":
        return read is expected
    if kind in ("int", "i8"):
        return type(read) is int and read == expected
    if kind == "double":
        return type(read) is float and (read == expected or (math.isnan(read) and math.isnan(expected)))
    if kind == "string":
        return type(read) is str and read == expected
    if kind == "dateTime":
        return isinstance(read, xmlrpc.client.DateTime) and datetime_fields(read.value) == expected
    if kind == "base64":
        return isinstance(read, xmlrpc.client.Binary) and read.data == expected
    if kind == "array":
        return (type(read) is list and len(read) == len(expected)
                and all(same(e, r, p) for e, r, p in zip(expected, read, picture["value"])))
    if kind == "struct":
        return (type(read) is dict and read.keys() == expected.keys()
                and all(same(expected[k], read[k], picture["value"][k]) for k in expected))
    return False


def picture_of(value):
    """The JSON picture the helper should print for a value Python wrote."""
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, int):
        return {"type": "int", "value": value}
    if isinstance(value, float):
        return {"type": "double", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, xmlrpc.client.DateTime):
        return {"type": "dateTime", "value": datetime_fields(value.value)}
    if isinstance(value, xmlrpc.client.Binary):
        return {"type": "base64", "value": value.data.hex()}
    if isinstance(value, list):
        return {"type": "array", "value": [picture_of(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "struct", "value": {k: picture_of(v) for k, v in value.items()}}
    raise ValueError(f"no picture for {value!r}")


# ---- direction 1: the library writes, Python reads --------------------------

def library_writes(helper, work):
    subprocess.run([helper, "write", str(work)], check=True)
    for name in (work / "cases.txt").read_text().split():
        picture = json.loads((work / f"{name}.json").read_text(encoding="ascii"))
        expected = python_value_of(picture)

        params, method = xmlrpc.client.loads((work / f"{name}.call.xml").read_bytes())
        check(f"write/{name}/call method", method == "interop.echo", repr(method))
        check(f"write/{name}/call value", len(params) == 1 and same(expected, params[0], picture),
              f"{params!r} != {expected!r}")

        params, method = xmlrpc.client.loads((work / f"{name}.response.xml").read_bytes())
        check(f"write/{name}/response", method is None and len(params) == 1 and same(expected, params[0], picture),
              f"{params!r} != {expected!r}")


# ---- direction 2: Python writes, the library reads --------------------------

def python_cases():
    all_bytes = bytes(range(256))
    scalars = {
        "true": True,
        "false": False,
        "int_min": -2**31,
        "int_max": 2**31 - 1,
        "double_tenth": 0.1,
        "double_precise": 0.30000000000000004,
        "double_huge": 1.7976931348623157e308,
        "double_tiny": 5e-324,
        "double_negative_zero": -0.0,
        "double_inf": float("inf"),
        "string_plain": "plain text",
        "string_empty": "",
        "string_blank": "  \t ",
        "string_markup": "<a href=\"x\">Tom & 'Jerry'</a> ]]>",
        "string_latin1": "\xe4\xf6\xfc\xdf \xe9\xe8 \xb0\xb5",
        "string_controls": "line\r\nbreaks\rand\ttabs\n",
        "datetime": xmlrpc.client.DateTime(datetime.datetime(2013, 1, 2, 3, 4, 5)),
        "base64_short": xmlrpc.client.Binary(b"abc"),
        "base64_lines": xmlrpc.client.Binary(all_bytes * 3),
        "base64_empty": xmlrpc.client.Binary(b""),
        "array_empty": [],
        "struct_empty": {},
    }
    cases = dict(scalars)
    cases["nested_everything"] = {
        "members": dict(scalars),
        "list": list(scalars.values()),
        "names <&> 'quoted' \"double\" \xe4": 1,
        "nested": [[{"deep": ["", "down here"]}]],
    }
    return cases


def library_reads(helper, work):
    def read(name, xml_text):
        path = work / f"py_{name}.xml"
        path.write_bytes(xml_text.encode("iso-8859-1"))
        out = subprocess.run([helper, "read", str(path)], check=True, capture_output=True)
        return json.loads(out.stdout.decode("ascii"))

    for name, value in python_cases().items():
        text = xmlrpc.client.dumps((value,), methodresponse=True, encoding="iso-8859-1")
        got = read(name, text)
        want = {"status": 0, "fault": False, "value": picture_of(value)}
        check(f"read/{name}", got == want, f"{got} != {want}")

    fault = xmlrpc.client.Fault(4, "Too many <params> & 'quotes'")
    got = read("fault", xmlrpc.client.dumps(fault, methodresponse=True, encoding="iso-8859-1"))
    want = {"status": 0, "fault": True,
            "value": picture_of({"faultCode": 4, "faultString": "Too many <params> & 'quotes'"})}
    check("read/fault", got == want, f"{got} != {want}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    helper = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="xmlrpc_interop_") as tmp:
        work = Path(tmp)
        library_writes(helper, work)
        library_reads(helper, work)
    print(f"xmlrpc interop: {passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
