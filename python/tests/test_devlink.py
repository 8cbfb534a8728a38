"""kvt.devlink against simulated devices: search, status, connections with
values, blocks, files and firmware, administration, errors and bad input."""
from __future__ import annotations

import numpy
import pytest

from conftest import ADDRESSES
from kvt import KvtError, code_name, code_value, devlink


def test_search_lists_every_device_with_long_name_and_address(registration):
    found = {d.name: d for d in registration.search()}
    assert set(found) == set(ADDRESSES)
    assert found["Alpha1"].long_name == "Bench one"
    assert {name: d.address for name, d in found.items()} == ADDRESSES


def test_status_record_and_unknown_device(registration):
    status = registration.status("Alpha1")
    assert (status.name, status.device_type, status.software_version) == ("Alpha1", 25, 40600)
    assert (status.connected, status.connected_pc, status.attach) == (False, "", False)
    assert status.address == ADDRESSES["Alpha1"] and len(status.record) == devlink.STATUS_RECORD_SIZE
    assert registration.status("127.0.0.82").attach is True
    with pytest.raises(KvtError) as failure:
        registration.status("NoSuchDevice", attempts=1, timeout_ms=200)
    assert failure.value.name == "KLTCP_ERR_UNRESOLVED"
    assert failure.value.code == code_value("KLTCP_ERR_UNRESOLVED")


def test_values_and_blocks_as_numpy_bytes_and_lists(registration, monkeypatch):
    with registration.connect("Alpha1") as device:
        device.write_value(0x420000, 0xBEEF)
        assert device.read_value(0x420000) == 0xBEEF
        words = numpy.arange(1000, 1300, dtype=numpy.uint16)
        device.write_block(0x420100, words)
        block = device.read_block(0x420100, 300)
        assert block.dtype == numpy.uint16 and numpy.array_equal(block, words)
        assert device.read_block(0x420100, 2, as_bytes=True) == bytes([0xE8, 0x03, 0xE9, 0x03])
        device.write_block(0x420200, b"\x01\x00\xff\xff")
        assert list(device.read_block(0x420200, 2)) == [1, 0xFFFF]
        from kvt import _convert

        monkeypatch.setattr(_convert, "numpy", None)
        device.write_block(0x420300, [7, 8, 9])
        assert device.read_block(0x420300, 3) == [7, 8, 9]
        assert device.long_name() == "Bench one"
        handle = device.handle
    assert device.handle == 0xFFFFFFFF and handle != device.handle


def test_files_with_progress_and_a_missing_file(registration, tmp_path):
    data = bytes(range(256)) * 800  # 200 KiB: several pieces
    steps = []
    with registration.connect("Alpha1") as device:
        device.write_file("/mnt/intern/data.bin", data, progress=lambda done, total: steps.append(("put", done, total)))
        read_back = device.read_file("/mnt/intern/data.bin", progress=lambda done, total: steps.append(("get", done, total)))
        assert read_back == data
        local = tmp_path / "local.bin"
        local.write_bytes(b"local file")
        assert device.put_file(local, "/mnt/intern/local.bin") == 10
        assert device.get_file("/mnt/intern/local.bin", tmp_path / "copy.bin") == 10
        assert (tmp_path / "copy.bin").read_bytes() == b"local file"
        assert device.verify(local, "/mnt/intern/local.bin") is True
        assert device.verify(local, "/mnt/intern/data.bin") is False
        with pytest.raises(KvtError) as failure:
            device.read_file("/mnt/intern/missing.bin")
        assert failure.value.name == "KLTCP_ERR_NOTFOUND"
    assert steps[:2] == [("put", 0, len(data)), ("put", len(data), len(data))]
    gets = [done for kind, done, _ in steps if kind == "get"]
    assert len(gets) >= 3 and gets == sorted(gets) and gets[-1] == len(data)


def test_firmware_update_then_verify(registration, tmp_path):
    program = tmp_path / "klifpc1.exe"
    program.write_bytes(b"MZ program image " * 500)
    other = tmp_path / "other.exe"
    other.write_bytes(b"MZ another image " * 500)
    with registration.connect("Alpha1") as device:
        device.firmware_update(program)
        assert device.verify_firmware(program) is True
        assert device.verify_firmware(other) is False
        checksum = device.read_file("\\klifpc1.chk")
        assert checksum.endswith(b"\0") and len(checksum) == 5
        int(checksum[:4], 16)  # lowercase hexadecimal CRC


def test_administration_records(registration):
    admin = registration.admin_status("Alpha1")
    assert (admin.name, admin.address, admin.parameter_exchange) == ("Alpha1", ADDRESSES["Alpha1"], False)
    data = registration.admin_data("Alpha1")
    assert (data.ip_address, data.subnet_mask, data.dhcp) == (ADDRESSES["Alpha1"], "255.0.0.0", False)
    data.ip_address, data.subnet_mask, data.gateway = "10.1.2.3", "255.255.255.0", "10.1.2.1"
    data.long_name = "Renamed bench"
    registration.set_admin_data("Alpha1", data)
    again = registration.admin_data("Alpha1")
    assert (again.ip_address, again.subnet_mask, again.gateway) == ("10.1.2.3", "255.255.255.0", "10.1.2.1")
    assert again.long_name == "Renamed bench"
    registration.set_admin_long_name("Alpha1", "Bench one")
    assert registration.admin_long_name("Alpha1") == "Bench one"
    assert "hidden" not in repr(devlink.AdminData(ppp_password="hidden"))


def test_failures_carry_code_and_name(registration):
    with pytest.raises(KvtError) as failure:
        registration.connect("127.0.0.99")  # nothing listens there
    assert failure.value.name == "KLTCP_SOCKET_ERROR(10061)" and failure.value.code == 6600 - 10061
    with pytest.raises(KvtError) as failure:
        devlink.check_subnet_mask("192.168.1.5", "255.255.0.0")
    assert (failure.value.name, failure.value.code) == ("KLTCP_ERR_MASK", -3284)
    assert "NetCheckSubnetMask" in str(failure.value)
    assert code_name(-3454) == "KLTCP_ERR_CLOSED" and code_name(-290, "netaccess") == "ETHER_ERR_FRAME"


# A connection whose handle names nothing: a call that reached C would fail
# with a KvtError, so only a TypeError/ValueError raised before shows the check.
BAD_CALLS = [
    ("read_value", ("0x10",), TypeError),
    ("read_value", (-1,), ValueError),
    ("read_value", (True,), TypeError),
    ("write_value", (0, 0x10000), ValueError),
    ("read_block", (0, 2**32), ValueError),
    ("read_dwords", (0, 1.5), TypeError),
    ("write_block", (0, [1, 0x10000]), ValueError),
    ("write_block", (0, b"\x01\x02\x03"), ValueError),
    ("write_block", (0, "text"), TypeError),
    ("write_block", (0, numpy.zeros((2, 2), dtype=numpy.uint16)), TypeError),
    ("write_block", (0, numpy.array([-1], dtype=numpy.int32)), ValueError),
    ("write_block", (0, [1], 4), ValueError),
    ("write_file", ("/x", "not bytes"), TypeError),
    ("write_file", ("/x\0y", b"data"), ValueError),
    ("write_file", ("/" + "x" * 300, b"data"), ValueError),
    ("read_file", ("/x", None), None),  # a valid call: reaches C
    ("set_long_name", ("x" * 33,), ValueError),
    ("firmware_update", ("file", 3), ValueError),
    ("system_command", ("x" * 513,), ValueError),
]


@pytest.mark.parametrize("method, args, error", BAD_CALLS, ids=[f"{m}{a!r:.30}" for m, a, _ in BAD_CALLS])
def test_bad_arguments_are_refused_before_c(method, args, error):
    device = devlink.Connection(0xFFFFFFFE, "none")
    if error is None:
        with pytest.raises(KvtError):
            getattr(device, method)(*args)
    else:
        with pytest.raises(error):
            getattr(device, method)(*args)


@pytest.mark.parametrize("call, error", [
    (lambda r: devlink.Registration(0), ValueError),
    (lambda r: devlink.Registration(1.5), TypeError),
    (lambda r: r.status(b"bad\0name"), ValueError),
    (lambda r: r.status("Alpha1", attempts=-1), ValueError),
    (lambda r: r.admin_status("x" * 17), ValueError),
    (lambda r: r.set_admin_data("Alpha1", {"ip_address": "1.2.3.4"}), TypeError),
    (lambda r: r.set_admin_data("Alpha1", devlink.AdminData(ip_address="1" * 17)), ValueError),
    (lambda r: r.search(max_entries=-1), ValueError),
    (lambda r: devlink.set_device_password("x" * 17, "pw"), ValueError),
])
def test_bad_registration_arguments(registration, call, error):
    with pytest.raises(error):
        call(registration)
