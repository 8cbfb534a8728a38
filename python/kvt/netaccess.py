"""The network access library (libnetvan20): device sessions, XML-RPC calls,
device descriptions, passwords and channel data streaming.

Example::

    from kvt import netaccess
    with netaccess.Network(1200) as net, net.open("KVT-FIX1") as session:
        print(session.call("GetDeviceInfo"))
        with session.stream([0, 1], pseudo=[60002]) as frames:
            for frame in frames:
                print(frame.pseudo[60002], frame.channels[0][:4])
"""
from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char_p, c_int32, c_uint8, c_uint16, c_uint32, c_void_p
from dataclasses import dataclass
from typing import Any, Iterable, Optional

from . import _convert, _library, _xmlrpc_text
from ._closable import Closable
from ._channels import POINTER_TO_FUNCTIONS, ChannelStream, ChannelWriter, Frame, WriterAdapter, channel_list
from ._errors import KvtError, XmlRpcFault, check
from .devlink import CONNECTION_FUNCTIONS, DeviceCommands, _port_text

__all__ = ["Network", "Session", "DeviceStatus", "Description", "ChannelStream", "ChannelWriter", "Frame",
           "set_device_password", "set_user_class"]

_lib = _library.load(_library.NETACCESS_FILE)


def _f(name: str, *argtypes: Any, restype: Any = c_int32):
    return _library.bind(_lib, name, restype, *argtypes)


def _check(code: int, function: str) -> int:
    return check(code, function, "netaccess")


class _String(ctypes.Structure):
    _fields_ = [("length", c_uint32), ("text", c_void_p)]


class _StatusRecord(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("softwareVersion", c_uint16), ("connectedPc", ctypes.c_char * 17), ("connected", c_uint16),
                ("deviceWord32", c_uint32), ("deviceType", c_uint16), ("deviceWord16", c_uint16),
                ("year", c_uint16), ("serialNumber", c_uint32), ("familyText", ctypes.c_char * 36),
                ("runState", c_uint16), ("port", c_uint16)]


class _Description(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("deviceName", ctypes.c_char * 17), ("longName", ctypes.c_char * 33),
                ("softwareVersion", c_uint16), ("deviceWord32", c_uint32), ("deviceType", c_uint16),
                ("deviceWord16", c_uint16), ("year", c_uint16), ("reserved", c_uint16),
                ("serialNumber", c_uint32), ("familyText", ctypes.c_char * 36)]


assert ctypes.sizeof(_StatusRecord) == 75 and ctypes.sizeof(_Description) == 104

_StringP = POINTER(_String)
_RegisterToNet = _f("Ether_RegisterToNet", c_char_p, c_int32, c_int32, c_int32, c_char_p, POINTER(c_uint32))
_UnRegisterFromNet = _f("Ether_UnRegisterFromNet", c_char_p, c_int32, c_int32, c_uint32)
_SetUserID = _f("Ether_SetUserID", c_int32)
_Open = _f("Ether_Open", c_char_p)
_Close = _f("Ether_Close", c_int32)
_GetStatus = _f("Ether_GetStatus", c_char_p, POINTER(_StatusRecord))
_GetDeviceDescription = _f("Ether_GetDeviceDescription", c_int32, c_char_p, POINTER(_Description))
_GetDeviceDescriptionList = _f("Ether_GetDeviceDescriptionList", POINTER(_Description), c_int32)
_StringCreate = _f("Ether_StringCreate", c_char_p, restype=_StringP)
_StringSet = _f("Ether_StringSet", _StringP, c_char_p, c_uint32)
_StringFree = _f("Ether_StringFree", _StringP, restype=None)
_XMLRPCCall = _f("Ether_XMLRPCCall", c_int32, _StringP, _StringP)
_XMLRPCExecute = _f("Ether_XMLRPCExecute", c_int32, c_char_p, _StringP, _StringP, POINTER(c_uint8))
_SetDevicePassword = _f("Ether_SetDevicePassword", c_char_p, c_char_p, c_uint8)
_RequestChallenge = _f("Ether_RequestChallenge", c_int32, c_char_p, c_char_p)
_ACTActivate = _f("Ether_ACTActivate", c_int32, c_void_p)
_ACTDeactivate = _f("Ether_ACTDeactivate", c_int32)
_ACTRegisterChannelList = _f("Ether_ACTRegisterChannelList", c_int32, c_int32, c_char_p)
_ACTAttachWriterFunctions = _f("Ether_ACTAttachWriterFunctions", c_int32, POINTER_TO_FUNCTIONS)
_ReceiveChannelData = _f("Ether_ReceiveChannelData", c_int32, c_int32, c_int32, POINTER(c_void_p))
_Verify = _f("Ether_Verify", c_int32, c_int32, c_char_p)

SESSION_FUNCTIONS = {
    **CONNECTION_FUNCTIONS,
    "read_value": _f("Ether_ReadValue", c_int32, c_uint32, POINTER(c_uint16)),
    "write_value": _f("Ether_WriteValue", c_int32, c_uint32, c_uint16),
    "read_block": _f("Ether_ReadBlock", c_int32, c_uint32, POINTER(c_uint16), c_uint32),
    "read_dwords": _f("Ether_ReadDWordBlock", c_int32, c_uint32, POINTER(c_uint32), c_uint32),
    "get_long_name": _f("Ether_GetuNodyraName", c_int32, c_char_p),
    "change_long_name": _f("Ether_ChangeNodyraName", c_int32, c_char_p),
}

# The local name of the NetBIOS half of a registration; TCP/IP does not use it.
_LOCAL_NAME = b"PC"
_PROTOCOL_TCPIP = 1
_ACTIVATION_PARAMETERS = bytes(16)
_MAX_DESCRIPTIONS = 1024


@dataclass
class DeviceStatus:
    """A device's status as the network access library reports it."""
    software_version: int
    connected_pc: str
    connected: bool
    device_type: int
    year: int
    serial_number: int
    family: str
    run_state: int
    port: int


@dataclass
class Description:
    """One device description: names, type, family, year, serial number, version."""
    name: str
    long_name: str
    software_version: int
    device_type: int
    year: int
    serial_number: int
    family: str


def _description(record: _Description) -> Description:
    return Description(_convert.from_c_text(record.deviceName), _convert.from_c_text(record.longName),
                       record.softwareVersion, record.deviceType, record.year, record.serialNumber,
                       _convert.from_c_text(record.familyText))


def _device_name(name: Any) -> bytes:
    return _convert.text(name, "name", 255, allow_empty=False)


class _StringObject(Closable):
    """One of the library's string objects, freed when done."""

    def __init__(self, data: Optional[bytes] = None) -> None:
        self.pointer = _StringCreate(None)
        if not self.pointer:
            raise MemoryError("no string object")
        if data:
            code = _StringSet(self.pointer, data, len(data))
            if code:
                self.close()
                _check(code, "Ether_StringSet")

    def bytes(self) -> bytes:
        content = self.pointer.contents
        return ctypes.string_at(content.text, content.length) if content.text else b""

    def close(self) -> None:
        if self.pointer:
            _StringFree(self.pointer)
            self.pointer = None



class Session(DeviceCommands, Closable):
    """An open session to a device (a context manager that closes it): memory
    and file commands, XML-RPC calls, channel data."""

    _functions = SESSION_FUNCTIONS
    _library = "netaccess"

    def __init__(self, handle: int, name: str) -> None:
        self._handle = handle
        self.name = name
        self._writer: Optional[WriterAdapter] = None
        self._detached: list[WriterAdapter] = []

    @property
    def handle(self) -> int:
        return self._handle

    def close(self) -> None:
        if self._handle is not None and self._handle >= 0:
            _Close(self._handle)
            self._handle = -1


    # ---- XML-RPC

    def call(self, method: str, *params: Any) -> Any:
        """Calls the device's XML-RPC method with at most one parameter (a
        dict, list, int, float, bool, str, bytes or datetime) and returns its
        result as a Python value. A fault answer raises XmlRpcFault."""
        name = _convert.text(method, "method", allow_empty=False)
        if len(params) > 1:
            raise TypeError("a device method takes at most one parameter (pass a dict or a list)")
        text = _xmlrpc_text.encode(params[0]) if params else b""
        fault = c_uint8(0)
        with _StringObject(text) as request, _StringObject() as result:
            _check(_XMLRPCExecute(self._handle, name, request.pointer, result.pointer, ctypes.byref(fault)),
                   "Ether_XMLRPCExecute")
            answer = result.bytes()
        try:
            value = _xmlrpc_text.decode(answer)
        except ValueError as error:
            raise KvtError(-4317, "Ether_XMLRPCExecute", "netaccess", f"unreadable result: {error}") from None
        if fault.value:
            raise XmlRpcFault(str(method), value)
        return value

    def call_text(self, request: bytes) -> bytes:
        """Sends a whole XML-RPC request body and returns the answer's body as it came."""
        body = _convert.byte_data(request, "request")
        with _StringObject(body) as sent, _StringObject() as received:
            _check(_XMLRPCCall(self._handle, sent.pointer, received.pointer), "Ether_XMLRPCCall")
            return received.bytes()

    def request_challenge(self, password: str, context: str = "") -> None:
        """Logs in to the device's XML-RPC service with the challenge-response exchange."""
        code = _RequestChallenge(self._handle, _convert.text(password, "password", 128),
                                 _convert.text(context, "context"))
        if code:
            raise KvtError(code, "Ether_RequestChallenge", "netaccess")

    # ---- firmware through the network access library (version check first)

    def verify_program(self, local_path: Any, kind: int = 4) -> bool:
        """True when the device's program of `kind` has the file's version and contents."""
        code = _Verify(self._handle, _convert.signed32(kind, "kind"), _convert.path(local_path, "local_path"))
        if code in (-3283, -2311):
            return False
        _check(code, "Ether_Verify")
        return True

    # ---- channel data

    def stream(self, channels: Iterable[int], pseudo: Iterable[int] = (), interval_ms: int = 0,
               idle_timeout: Optional[float] = 10.0) -> ChannelStream:
        """Streams `channels` (0 to 549) and the pseudo channels of `pseudo`
        (60000 to 60009 but 60008) as an iterator of frames; with pseudo
        channels asked for, an event list the
        device sends comes as the pseudo value 65530."""
        return ChannelStream(self, channels, pseudo, interval_ms, idle_timeout)

    def _activate(self) -> None:
        _check(_ACTActivate(self._handle, _ACTIVATION_PARAMETERS), "Ether_ACTActivate")

    def _deactivate(self) -> None:
        _check(_ACTDeactivate(self._handle), "Ether_ACTDeactivate")
        self._writer = None

    def _register_channels(self, mode: int, channel_list: bytes) -> None:
        _check(_ACTRegisterChannelList(self._handle, mode, channel_list), "Ether_ACTRegisterChannelList")

    def _receive(self, kind: int) -> int:
        table = c_void_p()
        _check(_ReceiveChannelData(self._handle, kind, 0, ctypes.byref(table)), "Ether_ReceiveChannelData")
        return table.value or 0

    def attach_writer(self, writer: Optional[ChannelWriter], channels: Iterable[int] = (),
                      pseudo: Iterable[int] = ()) -> None:
        """Hands every frame to `writer` block by block (None detaches it).
        With `channels` or `pseudo` the session's engine is started before the
        writer is attached, and those channels are registered after it, so the
        writer sees the first frame; stop with stop_streaming()."""
        adapter = WriterAdapter(writer) if writer is not None else None
        listing = channel_list(list(channels) + list(pseudo))
        streaming = len(listing) > 2  # more than the count word: channels to register
        if streaming:
            self._activate()
        code = _ACTAttachWriterFunctions(self._handle, ctypes.byref(adapter.table) if adapter else None)
        _check(code, "Ether_ACTAttachWriterFunctions")
        if self._writer is not None:
            self._detached.append(self._writer)  # told detach; kept so no late call meets a freed thunk
        self._writer = adapter
        if streaming:
            self._register_channels(0, listing)

    def stop_streaming(self) -> None:
        """Ends the session's channel data engine (a writer is told detach)."""
        self._deactivate()

    @property
    def writer_failures(self) -> list[BaseException]:
        """Exceptions raised by the current writer's operations."""
        return list(self._writer.failures) if self._writer else []


class Network(Closable):
    """A registration of the network access library over TCP/IP (a context
    manager that unregisters). The library holds one registration per process."""

    def __init__(self, port: Any = 1200) -> None:
        handle = c_uint32(0xFFFFFFFF)
        _check(_RegisterToNet(_LOCAL_NAME, 0, _PROTOCOL_TCPIP, 0, _port_text(port), ctypes.byref(handle)),
               "Ether_RegisterToNet")
        self.handle: Optional[int] = handle.value

    def close(self) -> None:
        if self.handle is not None:
            _UnRegisterFromNet(_LOCAL_NAME, _PROTOCOL_TCPIP, 0, self.handle)
            self.handle = None


    def _registration(self) -> int:
        if self.handle is None:
            raise ValueError("the network registration is closed")
        return self.handle

    def open(self, name: str) -> Session:
        """Opens a session to the device `name` (device name or address)."""
        self._registration()
        handle = _Open(_device_name(name))
        if handle < 0:
            raise KvtError(handle, "Ether_Open", "netaccess")
        return Session(handle, str(name))

    def status(self, name: str) -> DeviceStatus:
        record = _StatusRecord()
        _check(_GetStatus(_device_name(name), ctypes.byref(record)), "Ether_GetStatus")
        return DeviceStatus(record.softwareVersion, _convert.from_c_text(record.connectedPc), record.connected != 0,
                            record.deviceType, record.year, record.serialNumber,
                            _convert.from_c_text(record.familyText), record.runState, record.port)

    def describe(self, name: str) -> Description:
        """The description of one device."""
        record = _Description()
        _check(_GetDeviceDescription(self._registration(), _device_name(name), ctypes.byref(record)),
               "Ether_GetDeviceDescription")
        return _description(record)

    def descriptions(self, max_count: int = 256) -> list[Description]:
        """Searches the network and describes every device found (several seconds)."""
        self._registration()
        max_count = _convert.unsigned(max_count, 16, "max_count")
        records = (_Description * max_count)()
        count = _check(_GetDeviceDescriptionList(records, max_count), "Ether_GetDeviceDescriptionList")
        return [_description(r) for r in records[: min(count, max_count)]]


def set_device_password(name: str, password: str, remember: bool = False) -> None:
    """Sets a device's password for log-ins (empty: none). With `remember` its
    digest is also kept in the device's stored settings."""
    if not isinstance(remember, bool):
        raise TypeError("remember must be bool")
    _check(_SetDevicePassword(_convert.text(name, "name", 16, False), _convert.text(password, "password", 128),
                              int(remember)), "Ether_SetDevicePassword")


def set_user_class(user_class: int) -> None:
    """The user class (1, 2, 4, 8, 16, 32 or 64) of later sessions."""
    if user_class not in (1, 2, 4, 8, 16, 32, 64):
        raise ValueError("user_class must be 1, 2, 4, 8, 16, 32 or 64")
    _SetUserID(user_class)

