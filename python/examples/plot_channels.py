#!/usr/bin/env python3
"""Streams two channels of a device for a few seconds and plots them to a PNG.

    python3 plot_channels.py DEVICE [--channels 0 1] [--seconds 2] [--output channels.png] [--port 1200]
"""
import argparse
import time

import matplotlib

matplotlib.use("Agg")  # draws into files; no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

from kvt import netaccess  # noqa: E402


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("device", help="device name or address")
    parser.add_argument("--channels", type=int, nargs=2, default=[0, 1])
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--output", default="channels.png")
    parser.add_argument("--port", type=int, default=1200)
    args = parser.parse_args()

    collected = {channel: [] for channel in args.channels}
    with netaccess.Network(args.port) as net, net.open(args.device) as session:
        with session.stream(args.channels) as frames:
            end = time.monotonic() + args.seconds
            for frame in frames:
                for channel, samples in frame.channels.items():
                    collected[channel].append(samples)
                if time.monotonic() >= end:
                    break

    figure, axes = plt.subplots(len(args.channels), 1, sharex=True, figsize=(8, 5))
    for axis, channel in zip(axes, args.channels):
        samples = numpy.concatenate(collected[channel]) if collected[channel] else numpy.empty(0)
        axis.plot(samples, linewidth=0.8)
        axis.set_ylabel(f"channel {channel}")
    axes[-1].set_xlabel("sample")
    figure.suptitle(f"{args.device}: {args.seconds:g} s")
    figure.savefig(args.output, dpi=80)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
