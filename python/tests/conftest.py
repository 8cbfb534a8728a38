"""Fixtures of the binding's tests: a kvt-devsim process serving the test
fleet on a free port, inside the private network namespace only
(scripts/isolated.sh sets KVT_ISOLATED=1)."""
from __future__ import annotations

import os
import random
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

# Keep the libraries' stored settings in a folder of this run, before any
# library is loaded.
_STATE = Path(tempfile.mkdtemp(prefix="kvt-pytest-"))
os.environ["KVT_REGISTRY_USER"] = str(_STATE / "user.db")
os.environ["KVT_REGISTRY_MACHINE"] = str(_STATE / "machine.db")
os.environ["KVT_COMMON_APPDATA"] = str(_STATE / "appdata")

ISOLATED = os.environ.get("KVT_ISOLATED") == "1"

FLEET = """
[device]
name = Alpha1
long_name = Bench one
type = 25
address = 127.0.0.81
build = 40600
firmware = 2.7R2 SP3 (12.10.2012)
year = 2012
serial = 4711
family = bench family

[device]
name = Beta2
long_name = Locked bench
type = 24
address = 127.0.0.82
attach = yes
password = open-sesame

[device]
name = Stream1
long_name = Streaming bench
type = 25
address = 127.0.0.83
stream_samples = 64
stream_rate = 200

[device]
name = Finite1
type = 25
address = 127.0.0.84
stream_samples = 16
stream_frames = 50
"""

ADDRESSES = {"Alpha1": "127.0.0.81", "Beta2": "127.0.0.82", "Stream1": "127.0.0.83", "Finite1": "127.0.0.84"}
PASSWORD = "open-sesame"


def devsim_program() -> str:
    configured = os.environ.get("KVT_DEVSIM", "")
    if configured:
        return configured
    from kvt import _library

    return str(Path(_library.library_path(_library.DEVLINK_FILE)).parent / "kvt-devsim")


class Simulator:
    """kvt-devsim with a fleet on a random high port; stopped by its own pid."""

    def __init__(self, fleet: str, folder: Path) -> None:
        self.folder = folder
        (folder / "test.fleet").write_text(fleet)
        self.process: subprocess.Popen | None = None
        self.port = 0
        for _ in range(20):  # a port in use makes the program exit with 1: try another
            if self._start(random.randint(20000, 59999)):
                return
        raise RuntimeError("kvt-devsim did not start on any port")

    def _start(self, port: int) -> bool:
        ready = self.folder / f"ready-{port}"
        root = self.folder / "root"
        root.mkdir(exist_ok=True)
        self.process = subprocess.Popen(
            [devsim_program(), "--fleet", str(self.folder / "test.fleet"), "--port", str(port),
             "--root", str(root), "--ready-file", str(ready)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if ready.exists():
                self.port = port
                return True
            if self.process.poll() is not None:
                message = self.process.stderr.read().decode(errors="replace")
                if self.process.returncode != 1:
                    raise RuntimeError(f"kvt-devsim failed: {message}")
                return False
            time.sleep(0.01)  # the program writes the file once every device listens
        self.stop()
        raise RuntimeError("kvt-devsim did not get ready in 20 s")

    def device_folder(self, name: str) -> Path:
        return self.folder / "root" / name

    def stop(self) -> None:
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


@pytest.fixture(scope="session")
def simulator(tmp_path_factory: pytest.TempPathFactory):
    if not ISOLATED:
        pytest.skip("opens sockets: runs only inside scripts/isolated.sh")
    from kvt import devlink

    # The device names are kept in this process's memory, never in the
    # resolver file beside the library.
    devlink.set_resolver_data("kvt-test-unused", "")
    sim = Simulator(FLEET, tmp_path_factory.mktemp("devsim"))
    yield sim
    sim.stop()


@pytest.fixture(scope="session")
def registration(simulator: Simulator):
    from kvt import devlink

    with devlink.Registration(simulator.port) as net:
        yield net


@pytest.fixture()
def no_numpy(monkeypatch: pytest.MonkeyPatch):
    """The package as it behaves where numpy is not installed."""
    from kvt import _convert

    monkeypatch.setattr(_convert, "numpy", None)
