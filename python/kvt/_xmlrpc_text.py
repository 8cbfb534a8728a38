"""The devices' XML-RPC value text: Python values to text and back.

Texts are Latin-1 bytes. Writing uses the long tag names; reading also takes
the short ones ("<va>", "<bo>", ...), the "<i8>" 64-bit integer, and dates
with a fraction of the second (",fffffff", in units of 100 ns).
"""
from __future__ import annotations

import base64
import binascii
import datetime
import math
import re
from typing import Any

_ENTITIES = [("&", b"&amp;"), ("<", b"&lt;"), (">", b"&gt;"), ("'", b"&apos;"), ('"', b"&quot;")]
_DECODE = {b"lt;": b"<", b"gt;": b">", b"amp;": b"&", b"apos;": b"'", b"quot;": b'"'}

_INT32 = (-0x80000000, 0x7FFFFFFF)
_INT64 = (-0x8000000000000000, 0x7FFFFFFFFFFFFFFF)


def _encode_text(value: str, what: str) -> bytes:
    try:
        data = value.encode("latin-1")
    except UnicodeEncodeError as error:
        raise ValueError(f"{what} must be Latin-1 text: {error}") from None
    for char, entity in _ENTITIES:
        data = data.replace(char.encode(), entity)
    return data


def _decode_text(data: bytes) -> str:
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i : i + 1] == b"&":
            for entity, char in _DECODE.items():
                if data.startswith(entity, i + 1):
                    out += char
                    i += 1 + len(entity)
                    break
            else:
                out += b"&"
                i += 1
        else:
            out.append(data[i])
            i += 1
    return out.decode("latin-1")


def encode(value: Any, depth: int = 0) -> bytes:
    """The text of one value: bool, int (32 or 64 bits), float, str, bytes,
    datetime, list/tuple and dict with str keys. TypeError for other types,
    ValueError for values that have no text (too large ints, non-finite floats)."""
    if depth > 64:
        raise ValueError("the value nests deeper than 64 levels")
    if isinstance(value, bool):
        return b"<value><boolean>" + (b"1" if value else b"0") + b"</boolean></value>"
    if isinstance(value, int):
        if _INT32[0] <= value <= _INT32[1]:
            return b"<value><i4>%d</i4></value>" % value
        if _INT64[0] <= value <= _INT64[1]:
            return b"<value><i8>%d</i8></value>" % value
        raise ValueError(f"{value} does not fit a 64-bit integer")
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError("XML-RPC has no text for infinite or NaN numbers")
        return b"<value><double>" + repr(value).encode() + b"</double></value>"
    if isinstance(value, str):
        return b"<value>" + _encode_text(value, "a string") + b"</value>"
    if isinstance(value, (bytes, bytearray, memoryview)):
        return b"<value><base64>" + base64.b64encode(bytes(value)) + b"</base64></value>"
    if isinstance(value, datetime.datetime):
        text = b"%04d%02d%02dT%02d:%02d:%02d" % (value.year, value.month, value.day,
                                                 value.hour, value.minute, value.second)
        if value.microsecond:
            text += b",%07d" % (value.microsecond * 10)
        return b"<value><dateTime.iso8601>" + text + b"</dateTime.iso8601></value>"
    if isinstance(value, (list, tuple)):
        return b"<value><array><data>" + b"".join(encode(v, depth + 1) for v in value) + b"</data></array></value>"
    if isinstance(value, dict):
        members = []
        for name in value:
            if not isinstance(name, str):
                raise TypeError(f"struct member names must be str, not {type(name).__name__}")
        # Members go out in ascending byte order of their names, as the devices write them.
        for name in sorted(value, key=lambda n: n.encode("latin-1", "replace")):
            members.append(b"<member><name>" + _encode_text(name, "a member name") + b"</name>"
                           + encode(value[name], depth + 1) + b"</member>")
        return b"<value><struct>" + b"".join(members) + b"</struct></value>"
    raise TypeError(f"XML-RPC has no type for {type(value).__name__}")


_LONG = {"value": b"value", "boolean": b"boolean", "double": b"double", "string": b"string",
         "dateTime": b"dateTime.iso8601", "base64": b"base64", "array": b"array", "data": b"data",
         "struct": b"struct", "member": b"member", "name": b"name"}
_SHORT = {"value": b"va", "boolean": b"bo", "double": b"do", "string": b"str", "dateTime": b"dtime",
          "base64": b"b64", "array": b"ar", "data": b"da", "struct": b"st", "member": b"me", "name": b"na"}
_WHITE = re.compile(rb"\s*")
_DATE = re.compile(rb"\s*(\d{4})(\d{2})(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:,(\d{0,7}))?")


class _Reader:
    def __init__(self, text: bytes) -> None:
        self.text = text
        self.at = 0

    def skip_white(self) -> None:
        self.at = _WHITE.match(self.text, self.at).end()

    def accept(self, tag: bytes) -> bool:
        self.skip_white()
        if self.text.startswith(tag, self.at):
            self.at += len(tag)
            return True
        return False

    def accept_empty(self, name: bytes) -> bool:
        """The self-closing form "<name/>" (blanks allowed before the slash)."""
        match = re.compile(rb"\s*<" + re.escape(name) + rb"\s*/>").match(self.text, self.at)
        if match:
            self.at = match.end()
            return True
        return False

    def until_lt(self) -> bytes:
        end = self.text.find(b"<", self.at)
        if end < 0:
            raise ValueError("the value text ends inside a value")
        data = self.text[self.at : end]
        self.at = end
        return data

    def past(self, tag: bytes) -> None:
        end = self.text.find(tag, self.at)
        if end < 0:
            raise ValueError(f"{tag.decode()} is missing")
        self.at = end + len(tag)

    def value(self) -> Any:
        self.skip_white()
        tags = _LONG if self.text.startswith(b"<value>", self.at) else _SHORT
        if not self.accept(b"<" + tags["value"] + b">"):
            raise ValueError(f"no value at byte {self.at}")
        close = b"</" + tags["value"] + b">"
        self.skip_white()
        if self.text.startswith(close, self.at):
            self.at += len(close)
            return ""
        if not self.text.startswith(b"<", self.at):
            result: Any = _decode_text(self.until_lt())
            self.past(close)
            return result
        end = self.text.find(b">", self.at)
        tag = self.text[self.at + 1 : end] if end > 0 else b""
        self.at = end + 1 if end > 0 else len(self.text)
        result = self.content(tag, tags)
        self.past(close)
        return result

    def number(self, pattern: bytes) -> str:
        match = re.compile(rb"\s*(" + pattern + rb")").match(self.text, self.at)
        if not match:
            raise ValueError(f"no number at byte {self.at}")
        self.at = match.end()
        return match.group(1).decode()

    def content(self, tag: bytes, tags: dict[str, bytes]) -> Any:
        if tag == tags["boolean"]:
            number = int(self.number(rb"[+-]?\d+"))
            if number not in (0, 1):
                raise ValueError(f"boolean {number}")
            return number == 1
        if tag in (b"i4", b"int", b"i8"):
            return int(self.number(rb"[+-]?\d+"))
        if tag == tags["double"]:
            return float(self.number(rb"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[+-]?(?:inf|nan)"))
        if tag == tags["string"]:
            return _decode_text(self.until_lt())
        if tag == tags["dateTime"]:
            text = self.until_lt()
            match = _DATE.match(text)
            if not match:
                raise ValueError(f"date {text!r}")
            y, mo, d, h, mi, s = (int(match.group(i)) for i in range(1, 7))
            fraction = (match.group(7) or b"").ljust(7, b"0")
            return datetime.datetime(y, mo, d, h, mi, s, int(fraction or 0) // 10)
        if tag == tags["base64"]:
            data = self.until_lt()
            if len(data) % 4:
                return b""
            try:
                return base64.b64decode(data)
            except binascii.Error:
                return b""
        if tag == tags["array"]:
            if self.accept_empty(tags["data"]):
                return []
            if not self.accept(b"<" + tags["data"] + b">"):
                raise ValueError("array without data")
            items = []
            while True:
                self.skip_white()
                if not (self.text.startswith(b"<value>", self.at) or self.text.startswith(b"<va>", self.at)):
                    break
                items.append(self.value())
            self.accept(b"</" + tags["data"] + b">")
            return items
        if tag == tags["struct"]:
            members: dict[str, Any] = {}
            while self.accept(b"<" + tags["member"] + b">"):
                self.past(b"<" + tags["name"] + b">")
                end = self.text.find(b"</" + tags["name"] + b">", self.at)
                if end < 0:
                    raise ValueError("member without name end")
                name = _decode_text(self.text[self.at : end])
                self.at = end + len(tags["name"]) + 3
                members.setdefault(name, self.value())
                self.accept(b"</" + tags["member"] + b">")
            return members
        raise ValueError(f"unknown tag <{tag.decode('latin-1')}>")


def decode(text: bytes) -> Any:
    """The Python value of one value text (ValueError when it does not read)."""
    return _Reader(text).value()
