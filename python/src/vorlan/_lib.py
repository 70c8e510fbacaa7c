"""Finding and loading the shared libraries: the routines and the analysis core.

Both are bundled in the package (``vorlan/_lib/``) under their platform
names; ``VORLAN_LIBRARY`` may name another build of the routines' library,
with the core's beside it. ``ctypes.CDLL`` releases the GIL for the length
of each call.
"""

from __future__ import annotations

import ctypes
import os
from pathlib import Path

from ._platform import CORE_NAMES, LIBRARY_NAMES

_HERE = Path(__file__).resolve().parent
_BUNDLED = _HERE / "_lib"


def _checkout_build() -> list[Path]:
    """The build tree of a source checkout the package is imported from.

    An editable install (``pip install -e ./python``) imports
    ``python/src/vorlan`` itself, where nothing is bundled: the libraries
    are then those of the checkout's ``build/`` directory, as CMake makes
    them, so that a rebuild is picked up without reinstalling.
    """
    if _HERE.parent.name != "src" or _HERE.parent.parent.name != "python":
        return []
    build = _HERE.parent.parent.parent / "build"
    return [build, build / "analysis"]


def _find(names: tuple[str, ...], override: str | None) -> Path:
    if override:
        return Path(override)
    places = [_BUNDLED, *_checkout_build()]
    for place in places:
        for name in names:
            if (place / name).exists():
                return place / name
    return _BUNDLED / names[0]


def library_path() -> Path:
    """Where the routines' library is loaded from.

    ``VORLAN_LIBRARY`` if set, else the copy bundled in ``vorlan/_lib/``,
    else (for an editable install) the checkout's ``build/`` directory.
    """
    return _find(LIBRARY_NAMES, os.environ.get("VORLAN_LIBRARY"))


def core_path() -> Path:
    """Where the analysis core's library is loaded from.

    Beside ``VORLAN_LIBRARY`` if that is set, else the bundled copy, else
    (for an editable install) the checkout's ``build/`` tree.
    """
    override = os.environ.get("VORLAN_LIBRARY")
    if override:
        beside = Path(override).parent
        for name in CORE_NAMES:
            if (beside / name).exists():
                return beside / name
        return beside / CORE_NAMES[0]
    return _find(CORE_NAMES, None)


_HOWTO = ("install the package from a CMake build ('cmake -S . -B build && cmake --build "
          "build', then 'pip install ./python'), import it from build/python, or set "
          "VORLAN_LIBRARY to the library file")


def _open(path: Path) -> ctypes.CDLL:
    try:
        return ctypes.CDLL(str(path))
    except OSError as err:
        raise ImportError(f"vorlan: cannot load the shared library {path} ({err}); "
                          + _HOWTO) from err


def load_core() -> ctypes.CDLL:
    """The analysis core. The routines' library is loaded first (as LIB), so
    that the core's dependency on it is met by the same copy."""
    return _open(core_path())


def _load() -> ctypes.CDLL:
    # The routines' library is loaded first and kept: the core depends on
    # it, and the loader then finds this copy rather than another.
    return _open(library_path())


LIB = _load()
