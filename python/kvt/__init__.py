"""Python binding of the device link library (``kvt.devlink``) and the
network access library (``kvt.netaccess``), over ctypes.

The libraries libkltcp20.so and libnetvan20.so are found through the
environment variable ``KVT_LIBRARY_DIR``, the build tree the package was
copied into, next to the package, or in the system's library path (see
``kvt._library``). Every failed call raises :class:`KvtError`, which carries
the status code and its name from the libraries' public headers.
"""
from ._errors import KvtError, XmlRpcFault, code_name, code_value, is_error

__all__ = ["KvtError", "XmlRpcFault", "code_name", "code_value", "is_error", "devlink", "netaccess"]
__version__ = "2.0.0"


def __getattr__(name: str):
    # The submodules load their library when first used, not on "import kvt".
    if name in ("devlink", "netaccess"):
        import importlib

        return importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(name)
