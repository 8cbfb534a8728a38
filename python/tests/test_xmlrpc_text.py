"""The XML-RPC value text of the package, without a device: the forms devices
write that a device round trip does not show (short tags, fractions, entities
in names), and what cannot be written."""
from __future__ import annotations

import datetime

import pytest

from kvt import _xmlrpc_text

READS = [
    (b"<va><bo>1</bo></va>", True),
    (b"<value><boolean>0</boolean></value>", False),
    (b"<value>plain &amp; simple</value>", "plain & simple"),
    (b"<value><string>a&lt;b</string></value>", "a<b"),
    (b"<value></value>", ""),
    (b"<value><i8>-9223372036854775808</i8></value>", -(2**63)),
    (b"<va><do>2.5</do></va>", 2.5),
    (b"<value><dateTime.iso8601>20130102T03:04:05,5</dateTime.iso8601></value>",
     datetime.datetime(2013, 1, 2, 3, 4, 5, 500000)),
    (b"<va><dtime>20130102T03:04:05</dtime></va>", datetime.datetime(2013, 1, 2, 3, 4, 5)),
    (b"<value><base64>AAE=</base64></value>", b"\x00\x01"),
    (b"<value><base64>AA\nE=</base64></value>", b""),  # broken by a line break: not a multiple of 4
    (b"<value><array><data/></array></value>", []),
    (b"<va><ar><da><va><i4>1</i4></va><va>x</va></da></ar></va>", [1, "x"]),
    (b"<va><st><me><na>a&amp;b</na><va><int>7</int></va></me></st></va>", {"a&b": 7}),
    (b"<value><struct><member><name>k</name><value>1</value></member>"
     b"<member><name>k</name><value>2</value></member></struct></value>", {"k": "1"}),  # the first member stays
]


@pytest.mark.parametrize("text, value", READS)
def test_reads_device_forms(text, value):
    assert _xmlrpc_text.decode(text) == value


@pytest.mark.parametrize("text", [
    b"<value><boolean>2</boolean></value>",
    b"<value><bo>1</bo></value>",  # a long value tag needs long inner tags
    b"<value><dateTime.iso8601>2013-01-02</dateTime.iso8601></value>",
    b"<value><unknown>1</unknown></value>",
    b"no value",
])
def test_refuses_unreadable_values(text):
    with pytest.raises(ValueError):
        _xmlrpc_text.decode(text)


def test_writes_members_in_byte_order_with_entities():
    text = _xmlrpc_text.encode({"b": 1, "a&": "<'\">"})
    assert text == (b"<value><struct><member><name>a&amp;</name><value>&lt;&apos;&quot;&gt;</value></member>"
                    b"<member><name>b</name><value><i4>1</i4></value></member></struct></value>")
    assert _xmlrpc_text.encode(2**31) == b"<value><i8>2147483648</i8></value>"


@pytest.mark.parametrize("value, error", [
    (2**63, ValueError), (float("inf"), ValueError), ("\u20ac", ValueError),
    ({1: 2}, TypeError), (object(), TypeError), (None, TypeError),
])
def test_refuses_values_without_text(value, error):
    with pytest.raises(error):
        _xmlrpc_text.encode(value)
