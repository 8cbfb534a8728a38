"""`pip install` of the package outside the source tree: the code table is
generated from the headers named by KVT_INCLUDE_DIR and the installed package
loads the libraries named by KVT_LIBRARY_DIR."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

PACKAGE = Path(__file__).resolve().parent.parent
SOURCE_TREE = PACKAGE.parent


def test_pip_install_generates_the_code_table(tmp_path):
    source = tmp_path / "src"
    source.mkdir()
    for name in ("pyproject.toml", "setup.py", "generate_codes.py", "README.md"):
        shutil.copy(PACKAGE / name, source / name)
    shutil.copytree(PACKAGE / "kvt", source / "kvt", ignore=shutil.ignore_patterns("_codes.py", "_build_location.py",
                                                                                   "__pycache__"))
    env = dict(os.environ, KVT_INCLUDE_DIR=os.pathsep.join(
        [str(SOURCE_TREE / "devlink" / "include"), str(SOURCE_TREE / "netaccess" / "include")]),
        PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_ROOT_USER_ACTION="ignore")
    site = tmp_path / "site"
    done = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                           "--no-deps", "--target", str(site), str(source)], capture_output=True, text=True,
                          env=env, timeout=240)
    assert done.returncode == 0, done.stderr
    table = (site / "kvt" / "_codes.py").read_text()
    assert "'KLTCP_ERR_TIMEOUT': (-3265," in table and "'ETHER_ERR_FRAME': (-290," in table

    from kvt import _library

    check = ("from kvt import devlink, KvtError\n"
             "try:\n    devlink.check_subnet_mask('10.0.0.1', '255.0.255.0')\n"
             "except KvtError as e:\n    print(e.name)\n")
    run = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True, timeout=60, cwd=tmp_path,
                         env=dict(os.environ, PYTHONPATH=str(site),
                                  KVT_LIBRARY_DIR=str(Path(_library.library_path(_library.DEVLINK_FILE)).parent)))
    assert run.stdout.strip() == "KLTCP_ERR_MASK", run.stderr
