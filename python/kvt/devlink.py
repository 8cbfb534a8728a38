"""The device link library (libkltcp20): registrations to the network,
device search and status, connections with memory, file and firmware
commands, device administration and passwords.

Example::

    from kvt import devlink
    with devlink.Registration(1200) as net:
        for device in net.search():
            print(device.name, device.long_name, device.address)
        with net.connect("KVT-FIX1") as device:
            print(device.read_value(0x500286))
"""
from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char_p, c_int32, c_uint8, c_uint16, c_uint32, c_void_p
from dataclasses import dataclass, fields
from typing import Any, Optional

from . import _convert, _library
from ._closable import Closable
from ._errors import KvtError, check, code_value
from ._memory import FileCommands

_lib = _library.load(_library.DEVLINK_FILE)
_u32p = POINTER(c_uint32)


def _f(name: str, *argtypes: Any, restype: Any = c_int32):
    return _library.bind(_lib, name, restype, *argtypes)


# ---- records --------------------------------------------------------------------

class _SearchEntry(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 16), ("longName", ctypes.c_char * 32)]


class _ResolveInfo(ctypes.Structure):
    _fields_ = [("address", ctypes.c_char * 40), ("source", c_uint32), ("answered", c_uint8),
                ("port", c_uint16), ("reserved1", c_uint8), ("reserved2", c_uint16)]


STATUS_RECORD_SIZE = 200
ADMIN_RECORD_SIZE = 171
SCRIPT_BUFFER_SIZE = 350
PROGRAM_KLIFPC1 = 4  # the PC-interface program; 5 to 10: the device's main software package

# The text fields of the administration record: (C name, Python name, bytes).
_ADMIN_TEXTS_LAN = [
    ("ipAddress", "ip_address", 16), ("subnetMask", "subnet_mask", 16),
    ("broadcastAddress", "broadcast_address", 16), ("gateway", "gateway", 16),
    ("dnsServer", "dns_server", 16), ("domain", "domain", 64),
]
_ADMIN_TEXTS_DHCP = [
    ("dhcpClassId", "dhcp_class_id", 64), ("dhcpClientId", "dhcp_client_id", 64),
    ("dhcpTimeout", "dhcp_timeout", 3), ("ackPushBit", "ack_push_bit", 4),
    ("routerDiscovery", "router_discovery", 4), ("arpTimeout", "arp_timeout", 5),
    ("dnsTimeout", "dns_timeout", 4), ("keepAliveTimeout", "keep_alive_timeout", 6),
    ("longName", "long_name", 33),
]
_ADMIN_TEXTS_PPP = [
    ("pppLocalAddress", "ppp_local_address", 16), ("pppRemoteAddress", "ppp_remote_address", 16),
    ("pppDnsServer", "ppp_dns_server", 16), ("pppDomain", "ppp_domain", 64),
    ("pppIdentity", "ppp_identity", 64), ("pppPassword", "ppp_password", 64),
    ("baudRate", "baud_rate", 7), ("hardwareFlowControl", "hardware_flow_control", 4),
    ("softwareFlowControl", "software_flow_control", 4),
]
_ADMIN_TEXTS = _ADMIN_TEXTS_LAN + _ADMIN_TEXTS_DHCP + _ADMIN_TEXTS_PPP


class _AdminData(ctypes.Structure):
    _pack_ = 1
    _fields_ = (
        [("lan", c_uint32)]
        + [(c, ctypes.c_char * n) for c, _, n in _ADMIN_TEXTS_LAN]
        + [("dhcp", c_uint8)]
        + [(c, ctypes.c_char * n) for c, _, n in _ADMIN_TEXTS_DHCP]
        + [("ppp", c_uint32)]
        + [(c, ctypes.c_char * n) for c, _, n in _ADMIN_TEXTS_PPP]
        + [("dialScript", c_void_p), ("hangUpScript", c_void_p)]
    )


assert ctypes.sizeof(_AdminData) == 595 + 2 * ctypes.sizeof(c_void_p)


@dataclass
class DeviceEntry:
    """A device found by a search."""
    name: str
    long_name: str
    address: Optional[str] = None  # its IP address, None when its status did not answer


@dataclass
class DeviceStatus:
    """A device's status record and how its address was found."""
    name: str
    connected_pc: str
    connected: bool
    software_version: int
    device_type: int
    attach: bool
    address: str
    resolved_by: int  # 1 address text, 2 last known, 3/4 alias, 5 host name, 6 broadcast
    port: int
    record: bytes  # the whole 200-byte record; the other bytes are the device's


@dataclass
class AdminStatus:
    """A device's administrative record."""
    name: str
    address: str  # the address its answer came from
    parameter_exchange: bool
    record: bytes


@dataclass
class AdminData:
    """A device's network settings: LAN, DHCP, long name and PPP link.
    Texts are at most their field's size (see the public header)."""
    ip_address: str = ""
    subnet_mask: str = ""
    broadcast_address: str = ""
    gateway: str = ""
    dns_server: str = ""
    domain: str = ""
    dhcp: bool = False
    dhcp_class_id: str = ""
    dhcp_client_id: str = ""
    dhcp_timeout: str = ""
    ack_push_bit: str = ""
    router_discovery: str = ""
    arp_timeout: str = ""
    dns_timeout: str = ""
    keep_alive_timeout: str = ""
    long_name: str = ""
    ppp: bool = False
    ppp_local_address: str = ""
    ppp_remote_address: str = ""
    ppp_dns_server: str = ""
    ppp_domain: str = ""
    ppp_identity: str = ""
    ppp_password: str = ""
    baud_rate: str = ""
    hardware_flow_control: str = ""
    software_flow_control: str = ""
    dial_script: str = ""
    hang_up_script: str = ""

    def __repr__(self) -> str:  # the PPP password is a secret: never shown
        shown = ", ".join(f"{f.name}={'***' if f.name == 'ppp_password' and getattr(self, f.name) else getattr(self, f.name)!r}"
                          for f in fields(self))
        return f"AdminData({shown})"


class _AdminBuffers:
    """A C administration record with its two script buffers kept alive."""

    def __init__(self, data: Optional[AdminData] = None, ppp: bool = False) -> None:
        self.record = _AdminData()
        self.dial = ctypes.create_string_buffer(SCRIPT_BUFFER_SIZE)
        self.hang_up = ctypes.create_string_buffer(SCRIPT_BUFFER_SIZE)
        self.record.dialScript = ctypes.cast(self.dial, c_void_p)
        self.record.hangUpScript = ctypes.cast(self.hang_up, c_void_p)
        self.record.lan = 1
        self.record.ppp = 1 if ppp else 0
        if data is not None:
            self.fill(data)

    def fill(self, data: AdminData) -> None:
        if not isinstance(data, AdminData):
            raise TypeError(f"data must be AdminData, not {type(data).__name__}")
        for c_name, py_name, size in _ADMIN_TEXTS:
            setattr(self.record, c_name, _convert.text(getattr(data, py_name), py_name, size))
        if not isinstance(data.dhcp, bool) or not isinstance(data.ppp, bool):
            raise TypeError("dhcp and ppp must be bool")
        self.record.dhcp = int(data.dhcp)
        self.record.ppp = int(data.ppp)
        self.dial.value = _convert.text(data.dial_script, "dial_script", SCRIPT_BUFFER_SIZE - 1)
        self.hang_up.value = _convert.text(data.hang_up_script, "hang_up_script", SCRIPT_BUFFER_SIZE - 1)

    def data(self) -> AdminData:
        values: dict[str, Any] = {}
        for c_name, py_name, size in _ADMIN_TEXTS:
            raw = ctypes.string_at(ctypes.addressof(self.record) + getattr(_AdminData, c_name).offset, size)
            values[py_name] = _convert.from_c_text(raw)
        return AdminData(dhcp=bool(self.record.dhcp), ppp=bool(self.record.ppp),
                         dial_script=_convert.from_c_text(self.dial.raw),
                         hang_up_script=_convert.from_c_text(self.hang_up.raw), **values)


# ---- exports ----------------------------------------------------------------------

_RegisterToNet = _f("KLTCP_RegisterToNet", c_char_p, _u32p)
_UnRegisterFromNet = _f("KLTCP_UnRegisterFromNet", c_uint32)
_FindAll = _f("KLTCP_FindAlluNodyraNames", POINTER(_SearchEntry), c_int32, c_uint32, c_int32)
_GetStatus = _f("KLTCP_GetStatus", c_uint32, c_char_p, c_void_p, c_uint32, c_uint32, POINTER(_ResolveInfo))
_AdminGetStatus = _f("KLTCP_AdminGetStatus", c_uint32, c_char_p, c_void_p, c_uint32, c_uint32)
_GetAdminData = _f("KLTCP_GetAdminData", c_uint32, c_char_p, POINTER(_AdminData))
_SetAdminData = _f("KLTCP_SetAdminData", c_uint32, c_char_p, POINTER(_AdminData))
_GetPPPAdminData = _f("KLTCP_GetPPPAdminData", c_uint32, c_char_p, POINTER(_AdminData))
_SetPPPAdminData = _f("KLTCP_SetPPPAdminData", c_uint32, c_char_p, POINTER(_AdminData))
_AdminGetDeviceName = _f("KLTCP_AdminGetDeviceName", c_uint32, c_char_p, c_char_p)
_AdminSetDeviceName = _f("KLTCP_AdminSetDeviceName", c_uint32, c_char_p, c_char_p)
_NetCall = _f("NetCall", c_uint32, c_char_p, c_char_p, _u32p)
_Hangup = _f("KLTCP_Hangup", c_uint32)
_GetRegisteredPort = _f("KLTCP_GetRegisteredPort", c_uint32, c_char_p, restype=None)
_SetDevicePassword = _f("KLTCP_SetDevicePassword", c_char_p, c_char_p)
_CheckSubnetMask = _f("NetCheckSubnetMask", c_char_p, c_char_p)
_GetHostName = _f("KLTCP_GetHostName", c_char_p, c_int32, c_int32)
_AddIPResolverData = _f("KLTCP_AddIPResolverData", c_char_p, c_char_p, restype=None)
_GetIPResolverData = _f("KLTCP_GetIPResolverData", c_char_p, c_char_p, c_uint32)
_SetCooperationMode = _f("KLTCP_SetCooperationMode", c_uint8, c_uint32, c_uint32, c_int32, c_uint32, restype=None)
_GetFileVersion = _f("KLTCP_GetFileVersion", c_uint16, c_char_p, _u32p)

# Commands on a connection, shared in form with the network access sessions.
CONNECTION_FUNCTIONS = {
    "read_value": _f("KLTCP_ReadValue", c_uint32, c_uint32, POINTER(c_uint16)),
    "write_value": _f("KLTCP_WriteValue", c_uint32, c_uint32, c_uint16),
    "read_block": _f("KLTCP_ReadBlock", c_uint32, c_uint32, POINTER(c_uint16), c_uint32),
    "write_block": _f("KLTCP_WriteBlock", c_uint32, c_uint32, POINTER(c_uint16), c_uint32, c_uint32),
    "read_dwords": _f("KLTCP_ReadDWordBlock", c_uint32, c_uint32, POINTER(c_uint32), c_uint32),
    "get_long_name": _f("KLTCP_GetuNodyraName", c_uint32, c_char_p),
    "change_long_name": _f("KLTCP_ChangeNodyraName", c_uint32, c_char_p),
    "read_file": _f("KLTCP_ReadFileToMem", c_uint32, c_char_p, c_uint32, c_void_p, _u32p),
    "write_file": _f("KLTCP_WriteToFile", c_uint32, c_char_p, c_uint32, c_char_p),
    "firmware_update": _f("KLTCP_FirmwareUpdate", c_uint32, c_uint16, c_char_p),
    "verify_firmware": _f("KLTCP_VerifyFirmware", c_uint32, c_uint16, c_char_p),
    "verify": _f("KLTCP_Verify", c_uint32, c_char_p, c_char_p),
    "program_version": _f("KLTCP_GetKLFileVersion", c_uint32, c_uint16, POINTER(c_uint16)),
    "system_command": _f("KLTCP_ExecSystemCommand", c_uint32, c_char_p, POINTER(c_int32), c_uint32),
}
# Ether_WriteToFile does not exist: the device link's functions write to the
# file, whichever library opened the connection; the write_file binding above
# takes bytes (c_char_p) as its data.

_MISMATCH = code_value("KLTCP_ERR_MISMATCH")
_NORACK = code_value("KLTCP_ERR_NORACK")


def _name(value: Any, what: str = "name") -> bytes:
    return _convert.text(value, what, 255, allow_empty=False)


def _port_text(port: Any) -> bytes:
    if isinstance(port, int) and not isinstance(port, bool):
        if not 1 <= port <= 65535:
            raise ValueError(f"port must be 1 to 65535, not {port}")
        return str(port).encode()
    return _convert.text(port, "port", 32, allow_empty=False)


def _kind(kind: Any) -> int:
    kind = _convert.unsigned(kind, 16, "kind")
    if not 4 <= kind <= 10:
        raise ValueError(f"kind must be 4 (PC-interface program) or 5 to 10 (software package), not {kind}")
    return kind


def _timeouts(attempts: Any, timeout_ms: Any) -> tuple[int, int]:
    return _convert.unsigned(attempts, 32, "attempts"), _convert.unsigned(timeout_ms, 32, "timeout_ms")


class DeviceCommands(FileCommands):
    """Memory, file and firmware commands on an open connection; shared by
    :class:`Connection` and the network access library's sessions."""

    def write_block(self, address: int, data: Any, mode: int = 1) -> int:
        """Writes 16-bit words (sequence, numpy array or little-endian bytes).
        Mode 1: memory, no answer; 2: the acknowledged write, whose device
        result is returned; 3: no answer."""
        address = _convert.unsigned(address, 32, "address")
        if mode not in (1, 2, 3):
            raise ValueError(f"mode must be 1, 2 or 3, not {mode!r}")
        words, count = _convert.unsigned_array(data, 16, "data")
        function = CONNECTION_FUNCTIONS["write_block"]
        return check(function(self._handle, address, words, count, mode), function.__name__, self._library)

    def verify(self, local_path: Any, device_path: str) -> bool:
        """True when the local file and the device file are equal byte for byte."""
        result = CONNECTION_FUNCTIONS["verify"](self._handle, _convert.path(local_path, "local_path"),
                                                _convert.text(device_path, "device_path", 255, allow_empty=False))
        if result == _MISMATCH:
            return False
        check(result, "KLTCP_Verify", self._library)
        return True

    def firmware_update(self, local_path: Any, kind: int = PROGRAM_KLIFPC1) -> None:
        """Brings new device software from a local file onto the device."""
        function = CONNECTION_FUNCTIONS["firmware_update"]
        check(function(self._handle, _kind(kind), _convert.path(local_path, "local_path")), function.__name__)

    def verify_firmware(self, local_path: Any, kind: int = PROGRAM_KLIFPC1) -> bool:
        """True when the device's installed program of `kind` equals the local file."""
        result = CONNECTION_FUNCTIONS["verify_firmware"](self._handle, _kind(kind), _convert.path(local_path, "local_path"))
        if result == _MISMATCH:
            return False
        check(result, "KLTCP_VerifyFirmware")
        return True

    def program_version(self, kind: int = PROGRAM_KLIFPC1) -> int:
        """The low 16 bits of the installed program's version (0: none found)."""
        version = c_uint16()
        function = CONNECTION_FUNCTIONS["program_version"]
        check(function(self._handle, _kind(kind), ctypes.byref(version)), function.__name__)
        return version.value

    def system_command(self, command: str, extra_wait_ms: int = 0) -> int:
        """Runs a system command on the device; returns the device's result."""
        result = c_int32()
        function = CONNECTION_FUNCTIONS["system_command"]
        check(function(self._handle, _convert.text(command, "command", 512), ctypes.byref(result),
                       _convert.unsigned(extra_wait_ms, 32, "extra_wait_ms")), function.__name__)
        return result.value


class Connection(DeviceCommands, Closable):
    """An open TCP connection to a device (a context manager that hangs up).

    Every transfer failure closes the connection in the library; connect again then.
    """

    _functions = CONNECTION_FUNCTIONS
    _library = "devlink"

    def __init__(self, handle: int, name: str) -> None:
        self._handle = handle
        self.name = name

    @property
    def handle(self) -> int:
        return self._handle

    def close(self) -> None:
        if self._handle != 0xFFFFFFFF:
            _Hangup(self._handle)
            self._handle = 0xFFFFFFFF



class Registration(Closable):
    """A registration to the network on the devices' UDP port (a context
    manager that unregisters). Searches, status queries, administration and
    connections go through it."""

    def __init__(self, port: Any = 1200) -> None:
        self.port_text = _port_text(port)
        handle = c_uint32(0xFFFFFFFF)
        check(_RegisterToNet(self.port_text, ctypes.byref(handle)), "KLTCP_RegisterToNet")
        self.handle: Optional[int] = handle.value

    def close(self) -> None:
        if self.handle is not None:
            _UnRegisterFromNet(self.handle)
            self.handle = None


    def _handle(self) -> int:
        if self.handle is None:
            raise ValueError("the registration is closed")
        return self.handle

    @property
    def port(self) -> int:
        """The UDP port of the registration."""
        text = ctypes.create_string_buffer(8)
        _GetRegisteredPort(self._handle(), text)
        return int(text.value or b"0")

    def search(self, max_entries: int = 256, mode: int = 0, addresses: bool = True) -> list[DeviceEntry]:
        """Searches the local networks (4.5 s at least). With `addresses` each
        device's address is asked for with one status request."""
        max_entries = _convert.unsigned(max_entries, 16, "max_entries")
        entries = (_SearchEntry * max_entries)()
        found = _FindAll(entries, max_entries, self._handle(), _convert.signed32(mode, "mode"))
        devices = [DeviceEntry(_convert.from_c_text(e.name), _convert.from_c_text(e.longName))
                   for e in entries[: max(0, min(found, max_entries))]]
        if addresses:
            for device in devices:
                try:
                    device.address = self.status(device.name, attempts=2, timeout_ms=1000).address
                except KvtError:
                    device.address = None
        return devices

    def status(self, name: str, attempts: int = 3, timeout_ms: int = 1500) -> DeviceStatus:
        """The status record of the device `name` (a device name or a dotted address)."""
        attempts, timeout_ms = _timeouts(attempts, timeout_ms)
        record = ctypes.create_string_buffer(STATUS_RECORD_SIZE)
        info = _ResolveInfo()
        check(_GetStatus(self._handle(), _name(name), record, attempts, timeout_ms, ctypes.byref(info)),
              "KLTCP_GetStatus")
        raw = record.raw
        u16 = lambda at: int.from_bytes(raw[at : at + 2], "little")  # noqa: E731
        return DeviceStatus(
            name=_convert.from_c_text(raw[0:17]),
            connected_pc=_convert.from_c_text(raw[17:34]),
            connected=u16(34) != 0,
            software_version=int.from_bytes(raw[38:42], "little"),
            device_type=u16(48),
            attach=u16(102) != 0,
            address=_convert.from_c_text(info.address),
            resolved_by=info.source,
            port=info.port,
            record=raw,
        )

    def is_present(self, name: str) -> bool:
        """True when the device answers a status request."""
        try:
            self.status(name)
            return True
        except KvtError as error:
            if error.code in (code_value("KLTCP_ERR_UNRESOLVED"), code_value("KLTCP_ERR_TIMEOUT"), _NORACK):
                return False
            raise

    def admin_status(self, name: str, attempts: int = 3, timeout_ms: int = 1500) -> AdminStatus:
        """The administrative record of the device `name`, asked for by broadcast."""
        attempts, timeout_ms = _timeouts(attempts, timeout_ms)
        record = ctypes.create_string_buffer(ADMIN_RECORD_SIZE)
        check(_AdminGetStatus(self._handle(), _convert.text(name, "name", 16, False), record, attempts, timeout_ms),
              "KLTCP_AdminGetStatus")
        raw = record.raw
        return AdminStatus(name=_convert.from_c_text(raw[0:17]), address=".".join(str(b) for b in raw[17:21]),
                           parameter_exchange=raw[21] == 1, record=raw)

    def admin_data(self, name: str, ppp: bool = False) -> AdminData:
        """The device's LAN settings, or with `ppp` its PPP link."""
        buffers = _AdminBuffers(ppp=bool(ppp))
        function = _GetPPPAdminData if ppp else _GetAdminData
        check(function(self._handle(), _convert.text(name, "name", 16, False), ctypes.byref(buffers.record)),
              function.__name__)
        return buffers.data()

    def set_admin_data(self, name: str, data: AdminData) -> None:
        """Gives the device the LAN settings of `data`, or its PPP link when data.ppp is set."""
        buffers = _AdminBuffers(data)
        function = _SetPPPAdminData if data.ppp else _SetAdminData
        check(function(self._handle(), _convert.text(name, "name", 16, False), ctypes.byref(buffers.record)),
              function.__name__)

    def admin_long_name(self, name: str) -> str:
        """The device's long name, asked for by datagram."""
        buffer = ctypes.create_string_buffer(33)
        check(_AdminGetDeviceName(self._handle(), _convert.text(name, "name", 16, False), buffer),
              "KLTCP_AdminGetDeviceName")
        return _convert.from_c_text(buffer)

    def set_admin_long_name(self, name: str, long_name: str) -> None:
        check(_AdminSetDeviceName(self._handle(), _convert.text(name, "name", 16, False),
                                  _convert.text(long_name, "long_name", 32)), "KLTCP_AdminSetDeviceName")

    def connect(self, name: str, port: Any = None) -> Connection:
        """Opens a TCP connection to the device (at the registration's port by default)."""
        port_text = self.port_text if port is None else _port_text(port)
        handle = c_uint32(0xFFFFFFFF)
        check(_NetCall(self._handle(), _name(name), port_text, ctypes.byref(handle)), "NetCall")
        return Connection(handle.value, str(name))


# ---- process-wide settings and helpers ------------------------------------------------

def set_device_password(name: str, password: Optional[str]) -> None:
    """Sets (None or "" removes) the password that connections to the device
    `name` log in with; kept in this process's memory only."""
    secret = b"" if password is None else _convert.text(password, "password")
    check(_SetDevicePassword(_convert.text(name, "name", 16, False), secret), "KLTCP_SetDevicePassword")


def set_response_timeout(timeout_ms: int) -> None:
    """The answer time-out of every command (0: the default of 45000 ms)."""
    _SetCooperationMode(0, 20, 5, 0, _convert.unsigned(timeout_ms, 32, "timeout_ms"))


def check_subnet_mask(address: str, mask: str) -> None:
    """Raises KvtError when `mask` is not a usable mask for `address`."""
    check(_CheckSubnetMask(_convert.text(address, "address", 15), _convert.text(mask, "mask", 15)),
          "NetCheckSubnetMask")


def host_name() -> str:
    buffer = ctypes.create_string_buffer(256)
    check(_GetHostName(buffer, len(buffer), 0), "KLTCP_GetHostName")
    return _convert.from_c_text(buffer)


def set_resolver_data(name: str, text: str) -> None:
    """Takes over the resolver data of one device ("[name]", "alias=...",
    "lastknownip=..." lines). From the first call on the process keeps its
    resolver data in memory only."""
    _AddIPResolverData(_convert.text(name, "name", allow_empty=False), _convert.text(text, "text"))


def resolver_data(name: str) -> str:
    buffer = ctypes.create_string_buffer(1024)
    check(_GetIPResolverData(_convert.text(name, "name", allow_empty=False), buffer, len(buffer)),
          "KLTCP_GetIPResolverData")
    return _convert.from_c_text(buffer)


def file_version(local_path: Any, kind: int = PROGRAM_KLIFPC1) -> int:
    """The version number in a local program file of `kind`."""
    version = c_uint32()
    check(_GetFileVersion(_kind(kind), _convert.path(local_path, "local_path"), ctypes.byref(version)),
          "KLTCP_GetFileVersion")
    return version.value
