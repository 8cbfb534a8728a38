"""Package build: the status code table (kvt/_codes.py) is generated from the
libraries' public headers beside the copied modules (see generate_codes.py;
KVT_INCLUDE_DIR names the header folders when the package does not lie in the
source tree)."""
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

sys.path.insert(0, str(Path(__file__).resolve().parent))  # the build backend does not put it there
import generate_codes  # noqa: E402


class BuildWithCodes(build_py):
    def run(self) -> None:
        super().run()
        generate_codes.generate(Path(self.build_lib) / "kvt" / "_codes.py", generate_codes.default_folders())


setup(cmdclass={"build_py": BuildWithCodes})
