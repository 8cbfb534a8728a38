"""Finding and loading libkltcp20.so and libnetvan20.so.

The libraries are looked for, in this order:

1. in the folder named by the environment variable ``KVT_LIBRARY_DIR``;
2. in the library folder of the build tree this package was copied into
   (``_build_location.py``, written by CMake; absent in an installed package);
3. next to the package: its own folder, then the folder that holds it;
4. in the system's library path (``ldconfig``, ``LD_LIBRARY_PATH``).

The first place that has the file wins; the device link library is loaded
before the network access library, which depends on it.
"""
from __future__ import annotations

import ctypes
import os
from pathlib import Path

LIBRARY_DIR_VARIABLE = "KVT_LIBRARY_DIR"
DEVLINK_FILE = "libkltcp20.so"
NETACCESS_FILE = "libnetvan20.so"

_loaded: dict[str, ctypes.CDLL] = {}


def _candidate_folders() -> list[Path]:
    folders = []
    setting = os.environ.get(LIBRARY_DIR_VARIABLE, "")
    if setting:
        folders.append(Path(setting))
    try:
        from . import _build_location  # type: ignore[attr-defined]

        folders.append(Path(_build_location.LIBRARY_DIR))
    except ImportError:
        pass
    here = Path(__file__).resolve().parent
    folders += [here, here.parent]
    return folders


def library_path(file_name: str) -> str:
    """The path the library `file_name` is loaded from (a bare name: the system's search)."""
    for folder in _candidate_folders():
        candidate = folder / file_name
        if candidate.is_file():
            return str(candidate)
    return file_name


def load(file_name: str) -> ctypes.CDLL:
    """Loads the library once per process; OSError when it cannot be found."""
    if file_name not in _loaded:
        if file_name == NETACCESS_FILE:
            load(DEVLINK_FILE)
        path = library_path(file_name)
        try:
            _loaded[file_name] = ctypes.CDLL(path)
        except OSError as error:
            raise OSError(
                f"cannot load {file_name} (tried {path}); set {LIBRARY_DIR_VARIABLE} to the folder that holds it"
            ) from error
    return _loaded[file_name]


def bind(library: ctypes.CDLL, name: str, restype, *argtypes):
    """The export `name` with its result and argument types set."""
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function
