"""Package build: the status code table (kvt/_codes.py) is generated from the
libraries' public headers beside the copied modules (see generate_codes.py;
KVT_INCLUDE_DIR names the header folders when the package does not lie in the
source tree)."""
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

import generate_codes


class BuildWithCodes(build_py):
    def run(self) -> None:
        super().run()
        generate_codes.generate(Path(self.build_lib) / "kvt" / "_codes.py", generate_codes.default_folders())


setup(cmdclass={"build_py": BuildWithCodes})
