#!/usr/bin/env python3
"""Reads the firmware version of every device found on the network.

    python3 firmware_versions.py [--port 1200]
"""
import argparse

from kvt import KvtError, devlink, netaccess


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1200, help="the devices' port")
    args = parser.parse_args()
    with devlink.Registration(args.port) as net, netaccess.Network(args.port) as access:
        for device in net.search(addresses=False):
            try:
                build = net.status(device.name).software_version
                with access.open(device.name) as session:
                    firmware = session.call("GetDeviceInfo").get("Firmware", "")
                print(f"{device.name:<16} firmware {firmware or '?':<28} build {build}")
            except KvtError as error:
                print(f"{device.name:<16} not readable: {error}")


if __name__ == "__main__":
    main()
