"""Channel streaming through the frame iterator: a 10 s stream that loses no
sample, a finite stream that ends the iteration, and the stream's checks."""
from __future__ import annotations

import time

import numpy
import pytest

from conftest import ADDRESSES
from kvt import netaccess


@pytest.fixture(scope="module")
def network(simulator):
    with netaccess.Network(simulator.port) as net:
        yield net


class CounterCheck:
    """Every channel's samples count on by one (16 bits) from 0."""

    def __init__(self) -> None:
        self.next: dict[int, int] = {}
        self.seen: dict[int, int] = {}

    def take(self, channel: int, samples: numpy.ndarray) -> None:
        start = self.next.get(channel, 0)
        expected = (numpy.arange(len(samples), dtype=numpy.uint32) + start).astype(numpy.uint16)
        mismatch = numpy.flatnonzero(samples != expected)
        assert mismatch.size == 0, (
            f"channel {channel} sample {self.seen.get(channel, 0) + int(mismatch[0])}: "
            f"{samples[mismatch[0]]} instead of {expected[mismatch[0]]}")
        self.next[channel] = (start + len(samples)) & 0xFFFF
        self.seen[channel] = self.seen.get(channel, 0) + len(samples)


def test_ten_seconds_of_two_channels_lose_no_sample(network):
    check = CounterCheck()
    counters = []
    frames = 0
    with network.open(ADDRESSES["Stream1"]) as session:
        with session.stream([0, 1], pseudo=[60002]) as stream:
            end = time.monotonic() + 10
            for frame in stream:
                frames += 1
                for channel, samples in frame.channels.items():
                    assert samples.dtype == numpy.uint16
                    check.take(channel, samples)
                if 60002 in frame.pseudo:
                    counters.append(frame.pseudo[60002])
                if time.monotonic() >= end:
                    break
    # 200 frames of 64 samples a second: about 128000 samples per channel.
    assert check.seen[0] >= 64 * 200 * 5 and abs(check.seen[0] - check.seen[1]) <= 64 * 4
    assert counters == sorted(counters) and counters[-1] >= 200 * 5
    assert frames > 0


def test_finite_stream_ends_the_iteration_with_every_sample(network):
    check = CounterCheck()
    with network.open(ADDRESSES["Finite1"]) as session:
        with session.stream([3], idle_timeout=1.0) as stream:
            for frame in stream:
                assert set(frame.channels) == {3}
                check.take(3, frame.channels[3])
    assert check.seen == {3: 50 * 16}


def test_frames_as_lists_without_numpy(network, no_numpy):
    with network.open(ADDRESSES["Stream1"]) as session, session.stream([2]) as stream:
        # The device may still send the channels of the session before until it
        # has taken the new list.
        frame = next(f for f in stream if 2 in f.channels)
    assert isinstance(frame.channels[2], list) and frame.channels[2][:3] == [0, 1, 2]


@pytest.mark.parametrize("channels, pseudo, error", [
    ([550], [], ValueError),
    (["0"], [], TypeError),
    ([0], [60008], ValueError),
    (list(range(550)) + [0] * 30, [], ValueError),
])
def test_stream_arguments_are_checked_first(network, channels, pseudo, error):
    with network.open(ADDRESSES["Alpha1"]) as session:
        with pytest.raises(error):
            session.stream(channels, pseudo)
