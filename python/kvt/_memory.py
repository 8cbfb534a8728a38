"""Memory, value and file commands shared by device link connections and
network access sessions: both carry the same commands, through exports of
their own library."""
from __future__ import annotations

import ctypes
from typing import Any, Callable, Optional

from . import _convert
from ._errors import check

Progress = Optional[Callable[[int, Optional[int]], Any]]

# Reads of device files are asked for in pieces of this many bytes.
FILE_PIECE_BYTES = 65536
_MORE_DATA = -3266  # the buffer is full and the file goes on


class MemoryCommands:
    """Commands on an open connection. Subclasses set ``_functions`` (the
    bound exports by role), ``_library`` and the handle in ``_handle``."""

    _functions: dict[str, Callable[..., int]]
    _library: str
    _handle: int

    def _call(self, role: str, *args: Any) -> int:
        function = self._functions[role]
        return check(function(self._handle, *args), function.__name__, self._library)

    def read_value(self, address: int) -> int:
        """The 16-bit word at the device's word `address`."""
        address = _convert.unsigned(address, 32, "address")
        value = ctypes.c_uint16()
        self._call("read_value", address, ctypes.byref(value))
        return value.value

    def write_value(self, address: int, value: int) -> None:
        """Writes one 16-bit word (the device does not answer)."""
        address = _convert.unsigned(address, 32, "address")
        self._call("write_value", address, _convert.unsigned(value, 16, "value"))

    def read_block(self, address: int, words: int, as_bytes: bool = False) -> Any:
        """`words` 16-bit words from `address` on: a numpy uint16 array (a list
        without numpy), or the raw little-endian bytes with `as_bytes`."""
        address = _convert.unsigned(address, 32, "address")
        words = _convert.unsigned(words, 32, "words")
        buffer = (ctypes.c_uint16 * words)()
        self._call("read_block", address, buffer, words)
        return _convert.words_out(buffer, 16, as_bytes)

    def read_dwords(self, address: int, count: int, as_bytes: bool = False) -> Any:
        """`count` 32-bit values from `address` on (numpy uint32 array, list or bytes)."""
        address = _convert.unsigned(address, 32, "address")
        count = _convert.unsigned(count, 32, "count")
        buffer = (ctypes.c_uint32 * count)()
        self._call("read_dwords", address, buffer, count)
        return _convert.words_out(buffer, 32, as_bytes)

    def long_name(self) -> str:
        """The device's long name."""
        buffer = ctypes.create_string_buffer(33)
        self._call("get_long_name", buffer)
        return _convert.from_c_text(buffer)

    def set_long_name(self, long_name: str) -> None:
        """Gives the device a new long name (at most 32 characters)."""
        self._call("change_long_name", _convert.text(long_name, "long_name", 32))


class FileCommands(MemoryCommands):
    """File transfer on top of the memory commands (both libraries offer it
    through the device link's connection)."""

    def read_file(self, device_path: str, progress: Progress = None) -> bytes:
        """The whole device file; `progress(bytes_so_far, None)` after every piece."""
        name = _convert.text(device_path, "device_path", 255, allow_empty=False)
        _convert.callable_or_none(progress, "progress")
        read = self._functions["read_file"]
        pieces = []
        offset = 0
        buffer = ctypes.create_string_buffer(FILE_PIECE_BYTES)
        while True:
            length = ctypes.c_uint32(FILE_PIECE_BYTES)
            result = read(self._handle, name, offset, buffer, ctypes.byref(length))
            if result not in (0, _MORE_DATA):
                check(result, read.__name__, self._library)
            pieces.append(buffer.raw[: length.value])
            offset += length.value
            if progress is not None:
                progress(offset, None)
            if result == 0 or length.value == 0:
                return b"".join(pieces)

    def write_file(self, device_path: str, data: Any, progress: Progress = None) -> None:
        """Writes `data` (bytes-like) as the device file (created or replaced);
        `progress(0, total)` before and `progress(total, total)` after."""
        name = _convert.text(device_path, "device_path", 255, allow_empty=False)
        payload = _convert.byte_data(data, "data")
        if len(payload) > 0xFFFFFFFF:
            raise ValueError("data must be below 4 GiB")
        _convert.callable_or_none(progress, "progress")
        if progress is not None:
            progress(0, len(payload))
        write = self._functions["write_file"]
        check(write(self._handle, payload, len(payload), name), write.__name__, self._library)
        if progress is not None:
            progress(len(payload), len(payload))

    def get_file(self, device_path: str, local_path: Any, progress: Progress = None) -> int:
        """Copies a device file into a local file; returns its size."""
        data = self.read_file(device_path, progress)
        with open(local_path, "wb") as file:
            file.write(data)
        return len(data)

    def put_file(self, local_path: Any, device_path: str, progress: Progress = None) -> int:
        """Copies a local file to the device; returns its size."""
        with open(local_path, "rb") as file:
            data = file.read()
        self.write_file(device_path, data, progress)
        return len(data)
