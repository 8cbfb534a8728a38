"""Interoperation of the network access library's XML-RPC calls with an
independent server: Python's standard xmlrpc.server dispatches the calls,
behind a small adapter that takes the 4-byte prefix of the device session
and the HTTP-style request off a plain TCP socket and answers with its own
HTTP-style header. The helper calls through Ether_XMLRPCExecute; the values
Python returns must come back unchanged.

Usage: python_interop.py HELPER   (inside scripts/isolated.sh; exits 77
outside a private network)
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import xmlrpc.client
import xmlrpc.server
from pathlib import Path

PREFIX = b"\x46\x00\x04\x00"


def echo(value):
    return value


def fail(code):
    raise xmlrpc.client.Fault(code, "refused by the test server")


def make_dispatcher():
    dispatcher = xmlrpc.server.SimpleXMLRPCDispatcher(allow_none=False, encoding="ISO-8859-1")
    dispatcher.register_function(echo, "Echo")
    dispatcher.register_function(fail, "Fail")
    dispatcher.register_function(lambda: {"Name": "py-device", "Channels": [1, 2, 3]}, "GetDeviceInfo")
    return dispatcher


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        piece = conn.recv(count - len(data))
        if not piece:
            raise EOFError
        data += piece
    return data


def serve_connection(conn, dispatcher):
    """One session: requests until the client closes."""
    buffered = b""
    with conn:
        while True:
            try:
                prefix = read_exact(conn, 4)
            except EOFError:
                return
            if prefix != PREFIX:
                raise AssertionError("bad prefix %r" % prefix)
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                header += read_exact(conn, 1)
            length = None
            for line in header.split(b"\r\n"):
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            body = read_exact(conn, length)
            answer = dispatcher._marshaled_dispatch(body)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-length: %d\r\n\r\n"
                         % len(answer) + answer)


def main():
    if os.environ.get("KVT_ISOLATED") != "1":
        print("sockets only inside scripts/isolated.sh")
        return 77
    helper = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    dispatcher = make_dispatcher()
    server = threading.Thread(target=lambda: serve_connection(listener.accept()[0], dispatcher), daemon=True)
    server.start()

    values = [
        42,
        -7,
        True,
        3.25,
        "plain text",
        "Gr\xfc\xdfe & <tags>",
        "",
        [1, "two", 3.0, [False]],
        {"Name": "Force", "Rate": 1000.5, "Tags": ["a", "b"], "Nested": {"Deep": 1}},
        xmlrpc.client.Binary(bytes(range(256))),
        xmlrpc.client.DateTime("20241231T23:59:58"),
    ]
    calls = []
    with tempfile.TemporaryDirectory() as folder:
        for i, value in enumerate(values):
            path = Path(folder) / ("p%d.xml" % i)
            # One value in the text form of a call's parameter.
            text = xmlrpc.client.dumps((value,), encoding="ISO-8859-1")
            start = text.index("<value>")
            end = text.rindex("</value>") + len("</value>")
            path.write_bytes(text[start:end].encode("latin-1"))
            calls += ["Echo", str(path)]
        empty = Path(folder) / "empty.xml"
        empty.write_bytes(b"")
        fault = Path(folder) / "fault.xml"
        fault.write_bytes(b"<value><int>-4711</int></value>")
        calls += ["GetDeviceInfo", str(empty), "Fail", str(fault)]
        run = subprocess.run([helper, str(port)] + calls, capture_output=True, timeout=120)
    if run.returncode != 0:
        print("helper failed:", run.stderr.decode("latin-1"))
        return 1
    out = run.stdout
    answers = []
    while out:
        line, _, out = out.partition(b"\n")
        status, fault_flag, length = (int(x) for x in line.split())
        answers.append((status, fault_flag, out[:length].decode("latin-1")))
        out = out[length + 1:]

    failures = []
    expected = values + [{"Name": "py-device", "Channels": [1, 2, 3]}, None]
    if len(answers) != len(expected):
        print("expected %d answers, got %d" % (len(expected), len(answers)))
        return 1
    for i, (status, fault_flag, text) in enumerate(answers):
        wrapped = "<methodResponse><params><param>%s</param></params></methodResponse>" % text
        try:
            (got,), _ = xmlrpc.client.loads(wrapped, use_builtin_types=False)
        except Exception as error:  # report every unreadable answer
            failures.append("answer %d unreadable: %s: %r" % (i, error, text))
            continue
        if i < len(expected) - 1:
            if status != 0 or fault_flag != 0 or got != expected[i]:
                failures.append("answer %d: status %d fault %d value %r, expected %r"
                                % (i, status, fault_flag, got, expected[i]))
        elif status != 0 or fault_flag != 1 or got.get("faultCode") != -4711:
            failures.append("fault answer: status %d fault %d value %r" % (status, fault_flag, got))
    for failure in failures:
        print("FAIL", failure)
    print("%d answers, %d failures" % (len(answers), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
