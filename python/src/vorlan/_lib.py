"""Loading the shared library and declaring its six routines.

The library is bundled in the package (``vorlan/_lib/``) under its platform
name; ``VORLAN_LIBRARY`` may name another build. Every argument of a routine
is passed by address: matrices as Fortran-ordered float64 arrays, integer
tables as int32 arrays, scalars through ``ctypes.byref``. ``ctypes.CDLL``
releases the GIL for the length of each call.
"""

from __future__ import annotations

import ctypes
import os
from pathlib import Path

import numpy as np
import numpy.typing as npt
from numpy.ctypeslib import ndpointer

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
    lib = _open(library_path())

    matrix = ndpointer(np.float64, ndim=1, flags=["F_CONTIGUOUS", "ALIGNED", "WRITEABLE"])
    ints = ndpointer(np.int32, ndim=1, flags=["F_CONTIGUOUS", "ALIGNED"])
    outs = ndpointer(np.int32, ndim=1, flags=["F_CONTIGUOUS", "ALIGNED", "WRITEABLE"])
    doubles = ndpointer(np.float64, ndim=1, flags=["C_CONTIGUOUS", "ALIGNED", "WRITEABLE"])
    i32 = ctypes.POINTER(ctypes.c_int32)
    signatures = {
        "mimm_": (matrix, ints, i32, i32, i32, doubles, doubles),
        "resid_": (matrix, ints, i32, i32),
        "ordr_": (matrix, outs, i32, i32),
        "rrdr_": (matrix, ints, i32, i32),
        "rflt_": (matrix, ints, i32, i32),
        "prop_": (matrix, ctypes.c_void_p, i32, i32, i32),
    }
    for name, argtypes in signatures.items():
        fn = getattr(lib, name)
        fn.argtypes = argtypes
        fn.restype = None
    return lib


LIB = _load()


def _i32(value: int) -> ctypes.c_int32:
    return ctypes.c_int32(value)


F64 = npt.NDArray[np.float64]
I32 = npt.NDArray[np.int32]


def _flat(a: F64) -> F64:
    # A view of a Fortran-ordered matrix as the column-major vector the
    # routines index.
    return a.reshape(-1, order="F")


# Thin wrappers: the arrays are already checked, typed and laid out.


def mimm(r: F64, ind: I32, ni: int, niter: int) -> tuple[F64, F64]:
    nf = ind.shape[0] // 2
    alpha = np.empty(nf)
    omega = np.empty(nf)
    LIB.mimm_(_flat(r), ind, _i32(ni), _i32(nf), _i32(niter), alpha, omega)
    return alpha, omega


def resid(r: F64, ind: I32, ni: int) -> None:
    LIB.resid_(_flat(r), ind, _i32(ni), _i32(ind.shape[0] // 2))


def ordr(r: F64, ifirst: int) -> I32:
    n = r.shape[0]
    order = np.zeros(n, dtype=np.int32)
    LIB.ordr_(_flat(r), order, _i32(n), ctypes.byref(_i32(ifirst)))
    return order


def rrdr(r: F64, order: I32) -> None:
    LIB.rrdr_(_flat(r), order, _i32(order.shape[0]), _i32(r.shape[0]))


def rflt(r: F64, variables: I32) -> None:
    LIB.rflt_(_flat(r), variables, _i32(variables.shape[0]), _i32(r.shape[0]))


def prop(r: F64, mode: int, ipow: int) -> None:
    LIB.prop_(_flat(r), None, _i32(r.shape[0]), _i32(mode), _i32(ipow))
