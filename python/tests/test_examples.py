"""The examples run against the simulated fleet."""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

from conftest import ADDRESSES

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


# Runs an example as a program, with the device names kept in memory (as the
# other tests do) instead of in the resolver file beside the library.
_RUNNER = ("import runpy, sys; from kvt import devlink; devlink.set_resolver_data('kvt-test-unused', ''); "
           "sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')")


def run(script: str, *args: str) -> str:
    done = subprocess.run([sys.executable, "-c", _RUNNER, str(EXAMPLES / script), *args], capture_output=True,
                          text=True, timeout=120, env=os.environ.copy())
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_plot_example_writes_a_png(simulator, tmp_path):
    output = tmp_path / "plot.png"
    text = run("plot_channels.py", ADDRESSES["Stream1"], "--seconds", "1", "--output", str(output),
               "--port", str(simulator.port))
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and output.stat().st_size > 1000
    assert "wrote" in text


def test_search_and_firmware_examples_list_the_fleet(simulator):
    listing = run("search_fleet.py", "--port", str(simulator.port))
    assert "4 device(s) found" in listing and "127.0.0.81" in listing
    versions = run("firmware_versions.py", "--port", str(simulator.port))
    assert "Alpha1           firmware 2.7R2 SP3 (12.10.2012)" in versions
    assert "Beta2            not readable" in versions  # it wants a password
