"""kvt.netaccess against simulated devices: sessions, XML-RPC values,
descriptions, passwords, memory through a session and a writer in Python."""
from __future__ import annotations

import datetime
import subprocess
import sys
import threading

import numpy
import pytest

from conftest import ADDRESSES, PASSWORD
from kvt import KvtError, XmlRpcFault, devlink, netaccess
ChannelWriter = netaccess.ChannelWriter


@pytest.fixture(scope="module")
def network(simulator):
    with netaccess.Network(simulator.port) as net:
        yield net


@pytest.fixture()
def session(network):
    with network.open(ADDRESSES["Alpha1"]) as opened:
        yield opened


EVERY_TYPE = {
    "int": -7,
    "wide": 2**40,
    "float": 0.1,
    "yes": True,
    "no": False,
    "text": "<a & 'b' \"c\"> \xb0C",
    "empty": "",
    "bytes": bytes(range(256)),
    "when": datetime.datetime(2013, 1, 2, 3, 4, 5, 500000),
    "list": [1, "two", [3.5], {}],
    "nested": {"a&b": {"x": []}},
}


def test_xmlrpc_values_round_trip(session):
    assert session.call("Echo", EVERY_TYPE) == EVERY_TYPE
    assert session.call("Echo", [1, 2]) == [1, 2]
    assert session.call("Echo") == ""
    info = session.call("GetDeviceInfo")
    assert (info["Name"], info["LongName"], info["Build"], info["Year"]) == ("Alpha1", "Bench one", 40600, 2012)
    channels = session.call("GetChannelList")
    assert channels[2] == {"Name": "Temperature", "Unit": "\xb0C", "Rate": 10.0, "Active": False}


def test_xmlrpc_fault_and_bad_parameters(session):
    with pytest.raises(XmlRpcFault) as fault:
        session.call("NoSuchMethod")
    assert "unknown method NoSuchMethod" in fault.value.fault["faultString"]
    assert isinstance(fault.value, KvtError) and fault.value.code == fault.value.fault["faultCode"]
    for params, error in [((1, 2), TypeError), (({1, 2},), TypeError), ((2**70,), ValueError),
                          (({1: "x"},), TypeError), ((float("nan"),), ValueError), (("\u20ac",), ValueError)]:
        with pytest.raises(error):
            session.call("Echo", *params)
    with pytest.raises(TypeError):
        session.call(None)
    assert session.call("Echo", 5) == 5  # the session still works after the refusals


def test_descriptions_and_status(network):
    described = network.describe("Alpha1")
    assert (described.name, described.long_name, described.device_type) == ("Alpha1", "Bench one", 25)
    assert (described.year, described.serial_number, described.family) == (2012, 4711, "bench family")
    status = network.status(ADDRESSES["Alpha1"])
    assert (status.device_type, status.connected, status.software_version) == (25, False, 40600 & 0xFFFF)
    listed = {d.name: d for d in network.descriptions()}
    assert set(listed) == set(ADDRESSES) and listed["Stream1"].long_name == "Streaming bench"


def test_memory_and_files_through_a_session(session):
    session.write_block(0x420400, numpy.array([5, 6, 7], dtype=numpy.uint16))
    assert list(session.read_block(0x420400, 3)) == [5, 6, 7]
    session.write_value(0x420410, 99)
    assert session.read_value(0x420410) == 99
    session.write_file("/mnt/intern/s.txt", b"through a session")
    assert session.read_file("/mnt/intern/s.txt") == b"through a session"


def test_passwords_for_session_log_in_and_xmlrpc_challenge(network):
    name = "Beta2"  # the device link finds passwords by the name a connection is opened by
    with pytest.raises(KvtError) as refused:
        network.open(name)
    assert refused.value.name == "KLTCP_ERR_LOGIN"
    devlink.set_device_password(name, PASSWORD)
    try:
        with network.open(name) as session:
            session.request_challenge(PASSWORD, "test")
            with pytest.raises(KvtError) as wrong:
                session.request_challenge("wrong password", "test")
            assert wrong.value.code == -3294
    finally:
        devlink.set_device_password(name, None)


class RecordingWriter(ChannelWriter):
    def __init__(self, frames_wanted: int) -> None:
        self.samples: dict[int, list[int]] = {}
        self.counters: list[int] = []
        self.frames = 0
        self.open_frame = False
        self.detached = threading.Event()
        self.enough = threading.Event()
        self.frames_wanted = frames_wanted

    def channel_block(self, channel, samples, info, position):
        assert self.open_frame
        self.samples.setdefault(channel, []).extend(int(s) for s in samples)
        return 0

    def counter(self, value):
        self.counters.append(value)
        if value == 3:
            raise RuntimeError("kept by the session, not passed to the library")

    def frame_begins(self):
        self.open_frame = True

    def frame_ends(self):
        self.open_frame = False
        self.frames += 1
        if self.frames >= self.frames_wanted:
            self.enough.set()

    def detach(self):
        self.detached.set()


def test_writer_in_python_gets_every_block(network):
    writer = RecordingWriter(frames_wanted=40)
    with network.open(ADDRESSES["Stream1"]) as session:
        session.attach_writer(writer, channels=[0, 1], pseudo=[60002])
        assert writer.enough.wait(20)
        failures = session.writer_failures
        session.stop_streaming()
    assert writer.detached.is_set()
    for channel in (0, 1):
        got = writer.samples[channel]
        assert got == [i & 0xFFFF for i in range(len(got))] and len(got) >= 40 * 64
    assert writer.counters == sorted(writer.counters) and len(writer.counters) >= 40
    assert any(isinstance(f, RuntimeError) for f in failures)


def test_writer_must_be_a_channel_writer(session):
    with pytest.raises(TypeError):
        session.attach_writer(object())


def test_process_with_sessions_and_libcrypto_in_use_exits_cleanly(simulator):
    # The library's end saves the directory's settings encrypted at exit; it
    # must run before libcrypto's own exit handler (hashlib starts libcrypto first).
    script = (
        "import hashlib, sys; hashlib.md5(b'x').hexdigest()\n"
        "from kvt import devlink, netaccess\n"
        "devlink.set_resolver_data('kvt-test-unused', '')\n"
        "with netaccess.Network(int(sys.argv[1])) as net, net.open('127.0.0.81') as s:\n"
        "    s.read_value(0)\n"
        "print('done')\n")
    done = subprocess.run([sys.executable, "-c", script, str(simulator.port)], capture_output=True, text=True,
                          timeout=60)
    assert (done.returncode, done.stdout.strip()) == (0, "done"), done.stderr
