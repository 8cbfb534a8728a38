#!/usr/bin/env python3
"""Searches the local networks for devices and lists them.

    python3 search_fleet.py [--port 1200]
"""
import argparse

from kvt import devlink


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1200, help="the devices' UDP port")
    args = parser.parse_args()
    with devlink.Registration(args.port) as net:
        devices = net.search()
        for device in devices:
            print(f"{device.name:<16} {device.long_name:<32} {device.address or '-'}")
        print(f"{len(devices)} device(s) found")


if __name__ == "__main__":
    main()
