#!/usr/bin/env python3
"""Writes kvt/_codes.py: the status codes of both libraries, taken from their
public headers, so that the Python side never keeps a hand-made copy.

Usage: generate_codes.py OUTPUT [INCLUDE_DIR...]
Without include folders the headers are looked for in ../devlink/include and
../netaccess/include beside this script, or in the folders of KVT_INCLUDE_DIR
(separated by the path separator).
"""
from __future__ import annotations

import os
import re
import sys
from pathlib import Path

# Headers whose status codes belong to each library. The network access
# library passes the device link's codes through, so its table holds both.
DEVLINK_HEADERS = ("kltcp20_status.h",)
NETACCESS_HEADERS = ("netvan20_codes.h", "netvan20_channels.h", "netvan20_firmware.h")

# Only names of status codes; other defines (tags, sizes, addresses) are skipped.
# A comment behind the value is the code's description (its first line only).
_NAME = r"(?:KLTCP|ETHER)_(?:OK|ERR_\w+|MORE_\w+|END_OF_FILE|NETBIOS_\w+)"
_DEFINE = re.compile(r"^\s*#\s*define\s+(" + _NAME + r")\s+\(?\s*(-?\d+)\s*\)?\s*(?:/\*\s*(.*?)\s*(?:\*/)?)?\s*$")


def parse_header(path: Path) -> list[tuple[str, int, str]]:
    """(name, value, description) of every status code defined in `path`."""
    codes = []
    for line in path.read_text(encoding="latin-1").splitlines():
        match = _DEFINE.match(line)
        if match:
            codes.append((match.group(1), int(match.group(2)), match.group(3) or ""))
    return codes


def find_header(name: str, folders: list[Path]) -> Path:
    for folder in folders:
        candidate = folder / name
        if candidate.is_file():
            return candidate
    raise FileNotFoundError(f"{name} not found in {', '.join(map(str, folders)) or 'no folder'}")


def default_folders() -> list[Path]:
    setting = os.environ.get("KVT_INCLUDE_DIR", "")
    if setting:
        return [Path(p) for p in setting.split(os.pathsep) if p]
    root = Path(__file__).resolve().parent.parent
    return [root / "devlink" / "include", root / "netaccess" / "include"]


def render(devlink: list[tuple[str, int, str]], netaccess: list[tuple[str, int, str]]) -> str:
    def table(name: str, codes: list[tuple[str, int, str]]) -> list[str]:
        lines = [f"{name}: dict[str, tuple[int, str]] = {{"]
        lines += [f"    {code!r}: ({value}, {text!r})," for code, value, text in codes]
        return lines + ["}", ""]

    lines = ['"""Status codes of both libraries, generated from their public headers; do not edit."""', ""]
    lines += table("DEVLINK", devlink)
    lines += table("NETACCESS", netaccess)
    return "\n".join(lines)


def generate(output: Path, folders: list[Path]) -> None:
    devlink = [c for h in DEVLINK_HEADERS for c in parse_header(find_header(h, folders))]
    netaccess = [c for h in NETACCESS_HEADERS for c in parse_header(find_header(h, folders))]
    if not devlink or not netaccess:
        raise ValueError("the headers define no status codes")
    text = render(devlink, netaccess)
    # Rewritten only when it changes, so that builds depending on it stay quiet.
    if not output.is_file() or output.read_text(encoding="utf-8") != text:
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(text, encoding="utf-8")


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    folders = [Path(p) for p in argv[2:]] or default_folders()
    generate(Path(argv[1]), folders)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
