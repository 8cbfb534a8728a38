"""Objects that hold a library resource and release it with close()."""
from __future__ import annotations

from typing import Any, TypeVar

T = TypeVar("T", bound="Closable")


class Closable:
    """A context manager whose exit calls close()."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self: T) -> T:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()
