"""Argument checks and buffers: every value is checked in Python before any
call into C, and every buffer handed to C is sized from the call's own
arguments (never from a length the caller states separately)."""
from __future__ import annotations

import ctypes
import os
from typing import Any, Sequence, Union

try:
    import numpy  # type: ignore[import-not-found]
except ImportError:  # the package works without numpy; arrays become lists
    numpy = None

Words = Union[Sequence[int], "numpy.ndarray", bytes, bytearray, memoryview]

_LIMITS = {16: 0xFFFF, 32: 0xFFFFFFFF}


def unsigned(value: Any, bits: int, name: str) -> int:
    """`value` as an unsigned number of `bits` bits; TypeError/ValueError otherwise."""
    if isinstance(value, bool) or not isinstance(value, int):
        if numpy is not None and isinstance(value, numpy.integer):
            value = int(value)
        else:
            raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not 0 <= value <= _LIMITS[bits]:
        raise ValueError(f"{name} must be 0 to {_LIMITS[bits]}, not {value}")
    return value


def signed32(value: Any, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not -0x80000000 <= value <= 0x7FFFFFFF:
        raise ValueError(f"{name} must fit a signed 32-bit number, not {value}")
    return value


def text(value: Any, name: str, max_length: int | None = None, allow_empty: bool = True) -> bytes:
    """A text for C: str (Latin-1) or bytes, without NUL bytes, at most `max_length` bytes."""
    if isinstance(value, str):
        try:
            data = value.encode("latin-1")
        except UnicodeEncodeError as error:
            raise ValueError(f"{name} must be Latin-1 text: {error}") from None
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise TypeError(f"{name} must be str or bytes, not {type(value).__name__}")
    if b"\0" in data:
        raise ValueError(f"{name} must not contain NUL characters")
    if not allow_empty and not data:
        raise ValueError(f"{name} must not be empty")
    if max_length is not None and len(data) > max_length:
        raise ValueError(f"{name} has {len(data)} characters; at most {max_length} are allowed")
    return data


def path(value: Any, name: str) -> bytes:
    """A local path (str, bytes or os.PathLike) as bytes for C."""
    if isinstance(value, os.PathLike):
        value = os.fspath(value)
    if isinstance(value, str):
        value = os.fsencode(value)
    return text(value, name, allow_empty=False)


def from_c_text(buffer: Any) -> str:
    """A NUL-terminated (or full) C text field as str (Latin-1)."""
    raw = bytes(buffer)
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("latin-1")


def byte_data(value: Any, name: str) -> bytes:
    """Bytes-like data (bytes, bytearray, memoryview, numpy array) as bytes."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    if isinstance(value, memoryview):
        return value.tobytes()
    if numpy is not None and isinstance(value, numpy.ndarray):
        return value.tobytes()
    raise TypeError(f"{name} must be bytes-like, not {type(value).__name__}")


def unsigned_array(values: Any, bits: int, name: str) -> tuple[ctypes.Array, int]:
    """A C array of unsigned 16- or 32-bit values and its element count.

    Accepts a sequence of ints, a numpy array of integers, or bytes whose
    length is a multiple of the element size (little-endian values).
    """
    c_type = ctypes.c_uint16 if bits == 16 else ctypes.c_uint32
    size = bits // 8
    if isinstance(values, (bytes, bytearray, memoryview)):
        data = bytes(values)
        if len(data) % size:
            raise ValueError(f"{name} holds {len(data)} bytes, not a multiple of {size}")
        count = len(data) // size
        array = (c_type * count)()
        ctypes.memmove(array, data, len(data))
        return array, count
    if numpy is not None and isinstance(values, numpy.ndarray):
        if values.ndim != 1 or values.dtype.kind not in "iu":
            raise TypeError(f"{name} must be a one-dimensional integer array")
        if values.size and (int(values.min()) < 0 or int(values.max()) > _LIMITS[bits]):
            raise ValueError(f"{name} holds values beyond 0 to {_LIMITS[bits]}")
        data = values.astype(f"<u{size}").tobytes()
        array = (c_type * values.size)()
        ctypes.memmove(array, data, len(data))
        return array, int(values.size)
    if isinstance(values, (str, dict)) or not hasattr(values, "__len__"):
        raise TypeError(f"{name} must be a sequence of ints, bytes or a numpy array")
    checked = [unsigned(v, bits, f"{name}[{i}]") for i, v in enumerate(values)]
    return (c_type * len(checked))(*checked), len(checked)


def words_out(array: ctypes.Array, bits: int, as_bytes: bool = False) -> Any:
    """A filled C array as a numpy array (when numpy is there), else a list; or bytes."""
    raw = bytes(array)
    if as_bytes:
        return raw
    return unsigned_from_bytes(raw, bits)


def unsigned_from_bytes(raw: bytes, bits: int) -> Any:
    """Little-endian unsigned values as a numpy array, or a list without numpy."""
    size = bits // 8
    if numpy is not None:
        return numpy.frombuffer(raw, dtype=f"<u{size}").astype(f"u{size}")
    return [int.from_bytes(raw[i : i + size], "little") for i in range(0, len(raw) - len(raw) % size, size)]


def callable_or_none(value: Any, name: str) -> None:
    if value is not None and not callable(value):
        raise TypeError(f"{name} must be callable or None")
