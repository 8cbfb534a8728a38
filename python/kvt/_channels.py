"""Channel data of a network access session: frames by retrieval (an
iterator) or block by block through a writer written in Python."""
from __future__ import annotations

import ctypes
import struct
import time
from ctypes import CFUNCTYPE, POINTER, c_int32, c_uint16, c_uint32, c_uint64, c_void_p
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Optional

from . import _convert
from ._closable import Closable

TAG_CHANNEL_LIMIT = 570
TAG_END = 0xFFFF
PSEUDO_CHANNELS = (60000, 60001, 60002, 60003, 60004, 60005, 60006, 60007, 60009)
PROCESS_VARIABLES = 65529
EVENT_LIST = 65530
MAX_CHANNELS = 570
CHANNEL_ENTRY_SIZE = 34
DATA_CHANNEL_LIMIT = 550  # channels 0 to 549 carry samples
RETRIEVE_FRAME = 0
RETRIEVE_SNAPSHOT = 58
# Between two retrievals that found nothing new the iterator waits this long.
IDLE_PAUSE_S = 0.002


class _Descriptor(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("tag", c_uint16), ("count", c_uint32), ("reserved1", c_uint16), ("payload", c_void_p),
                ("flags", c_uint16), ("reserved2", c_uint16), ("trailer", c_void_p)]


assert ctypes.sizeof(_Descriptor) == 12 + 2 * ctypes.sizeof(c_void_p)


def channel_list(channels: Iterable[int], interval_ms: int = 0) -> bytes:
    """A channel list: u16 count, then 34-byte entries (u16 channel, u32 poll
    interval in ms, u32 second parameter, 24 bytes for the device)."""
    if isinstance(channels, (str, bytes)) or not hasattr(channels, "__iter__"):
        raise TypeError("channels must be an iterable of channel numbers")
    numbers = [_convert.unsigned(c, 16, "channel") for c in channels]
    if len(numbers) > MAX_CHANNELS:
        raise ValueError(f"at most {MAX_CHANNELS} channels can be registered, not {len(numbers)}")
    for number in numbers:
        if number >= DATA_CHANNEL_LIMIT and number not in PSEUDO_CHANNELS:
            raise ValueError(f"channel {number} is neither a data channel (0 to 549) nor a pseudo channel")
    interval = _convert.unsigned(interval_ms, 32, "interval_ms")
    out = bytearray(struct.pack("<H", len(numbers)))
    for number in numbers:
        out += struct.pack("<HII", number, interval, 0) + bytes(24)
    return bytes(out)


def _u32s(raw: bytes) -> list[int]:
    return list(struct.unpack(f"<{len(raw) // 4}I", raw[: len(raw) // 4 * 4]))


def _pseudo_value(tag: int, payload: int) -> Any:
    """The value of one pseudo-channel block of a snapshot (copied out)."""
    at = ctypes.string_at
    if tag == 60000:
        return tuple(_u32s(at(payload, 8)))
    if tag == 60001:
        words = struct.unpack("<11H", at(payload, 22))
        return {"status": list(words[:8]), "errors": list(words[8:])}
    if tag == 60002:
        low, high = struct.unpack("<IH", at(payload, 6))
        return high << 32 | low
    if tag == 60003:
        count = min(struct.unpack("<H", at(payload, 2))[0], 48)
        raw = at(payload, 2 + 14 * count)
        return [struct.unpack_from("<HdI", raw, 2 + 14 * i) for i in range(count)]
    if tag == 60004:
        return _u32s(at(payload, 128))
    if tag == 60005:
        count = min(struct.unpack("<H", at(payload, 2))[0], 16)
        return list(struct.unpack(f"<{count}H", at(payload, 2 + 2 * count)[2:]))
    if tag == 60006:
        return _u32s(at(payload, 24))
    if tag == 60007:
        return struct.unpack("<H", at(payload, 2))[0]
    if tag == 60009:
        count = min(struct.unpack("<I", at(payload + 20, 4))[0], 6)
        return at(payload, 24 + 20 * count)
    if tag in (PROCESS_VARIABLES, EVENT_LIST):
        length = struct.unpack("<I", at(payload, 4))[0]
        return at(payload, max(4, min(length, 1 << 24)))
    return None


def _samples(payload: int, count: int) -> Any:
    if _convert.numpy is not None:
        array = _convert.numpy.empty(count, dtype="<u2")
        ctypes.memmove(array.ctypes.data, payload, 2 * count)
        return array
    return _convert.unsigned_from_bytes(ctypes.string_at(payload, 2 * count), 16)


@dataclass
class Frame:
    """One retrieval: the samples of each channel (numpy uint16 arrays, lists
    without numpy), each channel block's flags, and the latest values of the
    pseudo channels asked for (60002: the 48-bit frame counter, ...).
    A caller that falls behind gets many device frames merged into one."""
    channels: dict[int, Any] = field(default_factory=dict)
    flags: dict[int, int] = field(default_factory=dict)
    pseudo: dict[int, Any] = field(default_factory=dict)


def _read_table(address: int, pseudo: bool) -> tuple[dict[int, Any], dict[int, int], dict[int, Any]]:
    channels: dict[int, Any] = {}
    flags: dict[int, int] = {}
    values: dict[int, Any] = {}
    size = ctypes.sizeof(_Descriptor)
    # A table has at most one descriptor per block of a frame and ends with the end tag.
    for index in range(TAG_CHANNEL_LIMIT + 32):
        descriptor = _Descriptor.from_address(address + index * size)
        if descriptor.tag == TAG_END:
            break
        if pseudo:
            values[descriptor.tag] = _pseudo_value(descriptor.tag, descriptor.payload)
        elif descriptor.tag < DATA_CHANNEL_LIMIT and descriptor.payload:
            samples = _samples(descriptor.payload, descriptor.count)
            if descriptor.tag in channels:  # the same channel twice: keep the order of the frame
                samples = _join(channels[descriptor.tag], samples)
            channels[descriptor.tag] = samples
            flags[descriptor.tag] = descriptor.flags
    return channels, flags, values


def _join(first: Any, second: Any) -> Any:
    if _convert.numpy is not None:
        return _convert.numpy.concatenate([first, second])
    return first + second


class ChannelStream(Closable):
    """Channel data of a session as an iterator of :class:`Frame` (and a
    context manager that ends the data connection).

    Iteration ends (StopIteration) when nothing new came for `idle_timeout`
    seconds (None: never). Errors of the receive path raise KvtError.
    """

    def __init__(self, session: Any, channels: Iterable[int], pseudo: Iterable[int] = (),
                 interval_ms: int = 0, idle_timeout: Optional[float] = 10.0) -> None:
        channels = list(channels)
        pseudo = list(pseudo)
        for number in pseudo:
            if number not in PSEUDO_CHANNELS:
                raise ValueError(f"{number} is not a pseudo channel ({', '.join(map(str, PSEUDO_CHANNELS))})")
        for number in channels:
            _convert.unsigned(number, 16, "channel")
            if number >= DATA_CHANNEL_LIMIT:
                raise ValueError(f"channel {number} is not a data channel (0 to {DATA_CHANNEL_LIMIT - 1})")
        if idle_timeout is not None and (not isinstance(idle_timeout, (int, float)) or idle_timeout < 0):
            raise ValueError("idle_timeout must be None or a number of seconds of at least 0")
        self._list = channel_list(channels + pseudo, interval_ms)
        self._session = session
        self._pseudo = bool(pseudo)
        self._idle_timeout = idle_timeout
        self._active = False
        session._activate()
        self._active = True
        try:
            session._register_channels(0, self._list)
        except BaseException:
            self.close()
            raise

    def __iter__(self) -> "ChannelStream":
        return self

    def __next__(self) -> Frame:
        if not self._active:
            raise StopIteration
        deadline = None if self._idle_timeout is None else time.monotonic() + self._idle_timeout
        while True:
            channels, flags, _ = _read_table(self._session._receive(RETRIEVE_FRAME), False)
            values: dict[int, Any] = {}
            if self._pseudo:
                values = _read_table(self._session._receive(RETRIEVE_SNAPSHOT), True)[2]
            if channels or (values and not self._same_as_before(values)):
                return Frame(channels, flags, values)
            if deadline is not None and time.monotonic() >= deadline:
                raise StopIteration
            time.sleep(IDLE_PAUSE_S)

    _last_values: Optional[dict[int, Any]] = None

    def _same_as_before(self, values: dict[int, Any]) -> bool:
        same = values == self._last_values
        self._last_values = values
        return same

    def close(self) -> None:
        """Ends the session's channel data engine and its data connection."""
        if self._active:
            self._active = False
            self._session._deactivate()



# ---- the writer --------------------------------------------------------------------

@dataclass
class BlockInfo:
    """The block information of a channel block."""
    flags: int
    trailer_word8: int
    trailer_words: tuple[int, int, int, int]


@dataclass
class Position:
    """Where a channel block lies in its channel's sample stream."""
    channel: int  # -1 while the channel has no start
    byte_position: int  # bytes of samples since the channel's start, this block included
    start_counter: int
    start_words: tuple[int, int]


class ChannelWriter:
    """Base class of a writer written in Python: override the operations you
    need. They run on the engine's receive thread (detach on the thread that
    replaces the writer); exceptions they raise are kept in
    ``Session.writer_failures`` instead of reaching the library."""

    def status_code(self, code: int, index: int) -> None: ...
    def error(self, code: int) -> None: ...
    def channel_block(self, channel: int, samples: Any, info: BlockInfo, position: Position) -> int:
        return 0
    def first_bit(self, bit: int, set_: bool) -> None: ...
    def second_bit(self, bit: int, set_: bool) -> int:
        return 0
    def counter(self, value: int) -> None: ...
    def record_60003(self, index: int, first: int, second: float, third: int) -> None: ...
    def value(self, index: int, value: int) -> None: ...
    def short_value(self, index: int, value: int) -> None: ...
    def triple(self, group: int, third: int, first: int, second: int) -> None: ...
    def block_60009(self, payload: bytes) -> None: ...
    def event(self, kind: int, words: tuple) -> None: ...
    def frame_begins(self) -> None: ...
    def frame_ends(self) -> None: ...
    def process_variables(self, value: int, reference_matches: bool, reference: int, data: bytes) -> None: ...
    def detach(self) -> None: ...


_V = c_void_p
_OPERATIONS = [
    ("statusCode", CFUNCTYPE(None, _V, c_int32, c_uint32)),
    ("error", CFUNCTYPE(None, _V, c_int32)),
    ("channelBlock", CFUNCTYPE(c_int32, _V, c_uint32, c_uint32, _V, _V, _V)),
    ("firstBit", CFUNCTYPE(None, _V, c_uint32, c_int32)),
    ("secondBit", CFUNCTYPE(c_int32, _V, c_uint32, c_int32)),
    ("counter", CFUNCTYPE(None, _V, c_uint64)),
    ("record60003", CFUNCTYPE(None, _V, _V)),
    ("value", CFUNCTYPE(None, _V, c_uint32, c_uint32)),
    ("shortValue", CFUNCTYPE(None, _V, c_uint32, c_uint16)),
    ("triple", CFUNCTYPE(None, _V, c_uint32, c_uint32, c_uint32, c_uint32)),
    ("block60009", CFUNCTYPE(None, _V, _V)),
    ("event1", CFUNCTYPE(None, _V, c_uint32, c_uint32)),
    ("event2", CFUNCTYPE(None, _V, c_uint32, c_uint32)),
    ("event3", CFUNCTYPE(None, _V, c_uint32, c_uint32)),
    ("event4", CFUNCTYPE(None, _V, c_uint32, c_uint32, c_uint32, c_uint32)),
    ("event5", CFUNCTYPE(None, _V, c_uint32, _V, c_uint32, c_uint32, c_int32, c_uint32, c_uint32)),
    ("event6", CFUNCTYPE(None, _V, _V)),
    ("frameBegins", CFUNCTYPE(None, _V)),
    ("frameEnds", CFUNCTYPE(None, _V)),
    ("processVariables", CFUNCTYPE(None, _V, c_uint32, c_int32, c_uint32, _V)),
    ("detach", CFUNCTYPE(None, _V)),
]


class WriterFunctions(ctypes.Structure):
    _fields_ = [("context", c_void_p)] + [(name, kind) for name, kind in _OPERATIONS]


class WriterAdapter:
    """The C function table of one Python writer. It must stay alive while
    the library may call it: the session keeps it until it is replaced and
    detached."""

    def __init__(self, writer: ChannelWriter) -> None:
        if not isinstance(writer, ChannelWriter):
            raise TypeError(f"writer must derive from ChannelWriter, not {type(writer).__name__}")
        self.writer = writer
        self.failures: list[BaseException] = []
        handlers: dict[str, Callable[..., Any]] = {
            "statusCode": lambda _c, code, index: writer.status_code(code, index),
            "error": lambda _c, code: writer.error(code),
            "channelBlock": self._channel_block,
            "firstBit": lambda _c, bit, on: writer.first_bit(bit, bool(on)),
            "secondBit": lambda _c, bit, on: writer.second_bit(bit, bool(on)),
            "counter": lambda _c, value: writer.counter(value),
            "record60003": self._record_60003,
            "value": lambda _c, index, value: writer.value(index, value),
            "shortValue": lambda _c, index, value: writer.short_value(index, value),
            "triple": lambda _c, group, third, first, second: writer.triple(group, third, first, second),
            "block60009": self._block_60009,
            "event1": lambda _c, w1, w2: writer.event(1, (w1, w2)),
            "event2": lambda _c, w1, w2: writer.event(2, (w1, w2)),
            "event3": lambda _c, w1, w2: writer.event(3, (w1, w2)),
            "event4": lambda _c, *words: writer.event(4, words),
            "event5": lambda _c, w1, b64, w72, w76, one, w84, w88: writer.event(
                5, (w1, ctypes.string_at(b64, 64), w72, w76, bool(one), w84, w88)),
            "event6": self._event_6,
            "frameBegins": lambda _c: writer.frame_begins(),
            "frameEnds": lambda _c: writer.frame_ends(),
            "processVariables": self._process_variables,
            "detach": lambda _c: writer.detach(),
        }
        self.table = WriterFunctions()
        self._callbacks = []  # the C thunks must outlive every call of the library
        for name, kind in _OPERATIONS:
            thunk = kind(self._guarded(handlers[name], kind._restype_ is not None))
            self._callbacks.append(thunk)
            setattr(self.table, name, thunk)

    def _guarded(self, handler: Callable[..., Any], returns: bool) -> Callable[..., Any]:
        def call(*args: Any) -> Any:
            try:
                result = handler(*args)
                return (result if isinstance(result, int) else 0) if returns else None
            except BaseException as error:  # never let an exception unwind into the library
                self.failures.append(error)
                return 0 if returns else None
        return call

    def _channel_block(self, _c: Any, channel: int, count: int, samples: int, info: int, position: int) -> Any:
        words = struct.unpack("<HHIIIII", ctypes.string_at(info, 24))
        place = struct.unpack("<iIQQII", ctypes.string_at(position, 32))
        return self.writer.channel_block(
            channel, _samples(samples, count) if samples else _samples_empty(),
            BlockInfo(words[0], words[2], tuple(words[3:7])),
            Position(place[0], place[2], place[3], (place[4], place[5])))

    def _record_60003(self, _c: Any, record: int) -> None:
        index, first, third, _gap, second = struct.unpack("<IIIId", ctypes.string_at(record, 24))
        self.writer.record_60003(index, first, second, third)

    def _block_60009(self, _c: Any, payload: int) -> None:
        count = min(struct.unpack("<I", ctypes.string_at(payload + 20, 4))[0], 6)
        self.writer.block_60009(ctypes.string_at(payload, 24 + 20 * count))

    def _event_6(self, _c: Any, record: int) -> None:
        words = struct.unpack("<5IId", ctypes.string_at(record, 32))
        self.writer.event(6, words[:5] + words[6:])

    def _process_variables(self, _c: Any, value: int, matches: int, reference: int, data: int) -> None:
        # `data` follows the block's first 12 bytes: its length word, reference and value.
        length = struct.unpack("<I", ctypes.string_at(data - 12, 4))[0] if data else 12
        extra = ctypes.string_at(data, length - 12) if 12 < length <= (1 << 24) else b""
        self.writer.process_variables(value, bool(matches), reference, extra)


def _samples_empty() -> Any:
    return _convert.numpy.empty(0, dtype="<u2") if _convert.numpy is not None else []


POINTER_TO_FUNCTIONS = POINTER(WriterFunctions)
