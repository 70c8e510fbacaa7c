"""The analysis core through its C API: inputs, runs, results and errors.

Every statistic and every check of the package comes from the core; this
module only moves values across: arrays by pointer with their shapes,
options as one JSON text, results back as JSON and as named arrays. Failures
come back as a status and a message and are raised here as the Python
exception of that kind. ``ctypes.CDLL`` releases the GIL for the length of
each call, so threads with inputs of their own run in parallel.
"""

from __future__ import annotations

import ctypes
import json
import weakref
from dataclasses import dataclass
from collections.abc import Mapping, Sequence
from typing import Any, Optional

import numpy as np
import numpy.typing as npt

from . import _lib

# vorlan_status, in the header's order.
_OK, _USAGE, _DATA, _TYPE, _IO, _MEMORY = range(6)


class _Error(ctypes.Structure):
    pass  # opaque


class _Input(ctypes.Structure):
    pass  # opaque


class _Result(ctypes.Structure):
    pass  # opaque


_ErrorP = ctypes.POINTER(_Error)
_InputP = ctypes.POINTER(_Input)
_ResultP = ctypes.POINTER(_Result)
_DoubleP = ctypes.POINTER(ctypes.c_double)


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    i64 = ctypes.c_int64
    text = ctypes.c_char_p
    err_out = ctypes.POINTER(_ErrorP)
    names = ctypes.POINTER(ctypes.c_char_p)
    signatures: dict[str, tuple[Any, list[Any]]] = {
        "vorlan_error_status": (ctypes.c_int, [_ErrorP]),
        "vorlan_error_message": (text, [_ErrorP]),
        "vorlan_error_argument": (text, [_ErrorP]),
        "vorlan_error_item": (i64, [_ErrorP]),
        "vorlan_error_column": (i64, [_ErrorP]),
        "vorlan_error_line": (i64, [_ErrorP]),
        "vorlan_error_free": (None, [_ErrorP]),
        "vorlan_input_csv": (_InputP, [text, ctypes.c_size_t, text, text, err_out]),
        "vorlan_input_scores": (_InputP, [_DoubleP, i64, i64, names, text, err_out]),
        "vorlan_input_matrix": (_InputP, [_DoubleP, i64, names, text, err_out]),
        "vorlan_input_free": (None, [_InputP]),
        "vorlan_input_json": (text, [_InputP]),
        "vorlan_run": (_ResultP, [_InputP, text, text, err_out]),
        "vorlan_result_free": (None, [_ResultP]),
        "vorlan_result_json": (text, [_ResultP]),
        "vorlan_result_array": (ctypes.c_int, [_ResultP, text, ctypes.POINTER(_DoubleP),
                                               ctypes.POINTER(i64), ctypes.POINTER(i64), err_out]),
        "vorlan_result_render": (text, [_ResultP, text, err_out]),
        "vorlan_result_warning_count": (i64, [_ResultP]),
        "vorlan_result_warning": (text, [_ResultP, i64]),
        "vorlan_analysis_version": (text, []),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


_core: Optional[ctypes.CDLL] = None


def core() -> ctypes.CDLL:
    """The core library, loaded and declared on first use."""
    global _core
    if _core is None:
        _core = _declare(_lib.load_core())
    return _core


@dataclass
class CoreError:
    """What the core said about a failure: its status, message and entry."""

    status: int
    message: str
    argument: str
    item: int
    column: int
    line: int

    def python(self) -> Exception:
        """The exception a Python caller expects for this kind of failure,
        with what the core said as attributes: ``status`` (``"usage"``,
        ``"data"``, ``"type"``, ``"io"``, ``"memory"``), ``argument``, and the
        0-based ``item`` and ``column`` of the entry (-1 for none)."""
        kind: type[Exception] = {_TYPE: TypeError, _IO: OSError,
                                 _MEMORY: MemoryError}.get(self.status, ValueError)
        e = kind(self.message)
        names = {_USAGE: "usage", _DATA: "data", _TYPE: "type", _IO: "io", _MEMORY: "memory"}
        setattr(e, "status", names.get(self.status, str(self.status)))
        for k in ("argument", "item", "column", "line"):
            setattr(e, k, getattr(self, k))
        return e


def _text(p: Optional[bytes]) -> str:
    return "" if p is None else p.decode("utf-8", "replace")


def _raise(err: Any, rename: Optional[tuple[str, str]] = None) -> None:
    """Raises the error the core stored in ERR (an _ErrorP), and frees it.

    RENAME = (core's name, Python's name) of the data argument: the core
    calls a matrix ``r`` and scores ``scores``, where the Python function
    may call either ``data``.
    """
    lib = core()
    if not err:
        raise MemoryError("the analysis core failed without saying why")
    try:
        e = CoreError(lib.vorlan_error_status(err), _text(lib.vorlan_error_message(err)),
                      _text(lib.vorlan_error_argument(err)), lib.vorlan_error_item(err),
                      lib.vorlan_error_column(err), lib.vorlan_error_line(err))
    finally:
        lib.vorlan_error_free(err)
    if rename and e.argument == rename[0] and rename[0] != rename[1]:
        e.argument = rename[1]
        if e.message.startswith(rename[0] + ":"):
            e.message = rename[1] + e.message[len(rename[0]):]
    raise e.python() from None


def encode(s: str, what: str) -> bytes:
    """S as the NUL-terminated UTF-8 the core takes."""
    if "\0" in s:
        raise ValueError(f"{what} {s!r} holds a NUL character")
    return s.encode("utf-8", "surrogatepass")


def _plain(v: Any) -> Any:
    # numpy scalars and arrays as the JSON numbers and lists they hold.
    if isinstance(v, (np.generic, np.ndarray)):
        return v.tolist()
    raise TypeError(type(v).__name__)


def options_text(options: Mapping[str, Any]) -> bytes:
    """The options as JSON; every value is checked by the core, which sees
    the value the caller gave. None means the core's default."""
    out = {}
    for k, v in options.items():
        if v is None:
            continue
        try:
            json.dumps(v, default=_plain, allow_nan=False)
        except ValueError:
            raise ValueError(f"{k} = {v!r}; it must be a finite number") from None
        except TypeError:
            raise TypeError(f"{k} must be a number, text or a list of them, not "
                            f"{type(v).__name__} {v!r}") from None
        out[k] = v
    return json.dumps(out, default=_plain, allow_nan=False,
                      ensure_ascii=False).encode("utf-8", "surrogatepass")


def _names(names: Optional[Sequence[str]]) -> Any:
    if names is None:
        return None
    arr = (ctypes.c_char_p * len(names))()
    arr[:] = [encode(s, "the item name") for s in names]
    return arr


class Input:
    """An input the core has read and checked; read-only, freed with the object."""

    def __init__(self, handle: Any) -> None:
        self.handle = handle
        weakref.finalize(self, core().vorlan_input_free, handle)

    @classmethod
    def scores(cls, x: npt.NDArray[np.float64], names: Optional[Sequence[str]],
               options: Mapping[str, Any], argument: str = "scores") -> Input:
        """Item scores, respondents by items, column-major, NaN for missing."""
        assert x.dtype == np.float64 and x.ndim == 2 and x.flags.f_contiguous
        err = _ErrorP()
        h = core().vorlan_input_scores(x.ctypes.data_as(_DoubleP), x.shape[0], x.shape[1],
                                       _names(names), options_text(options), ctypes.byref(err))
        if not h:
            _raise(err, ("scores", argument))
        return cls(h)

    @classmethod
    def matrix(cls, r: npt.NDArray[np.float64], names: Optional[Sequence[str]],
               options: Mapping[str, Any], argument: str = "r") -> Input:
        """A square correlation or covariance matrix, column-major."""
        assert r.dtype == np.float64 and r.ndim == 2 and r.flags.f_contiguous
        err = _ErrorP()
        h = core().vorlan_input_matrix(r.ctypes.data_as(_DoubleP), r.shape[0], _names(names),
                                       options_text(options), ctypes.byref(err))
        if not h:
            _raise(err, ("r", argument))
        return cls(h)

    @classmethod
    def csv(cls, data: bytes, name: str, options: Mapping[str, Any]) -> Input:
        """A CSV text, read by the core's intake rules."""
        err = _ErrorP()
        h = core().vorlan_input_csv(data, len(data), encode(name, "the file name"),
                                    options_text(options), ctypes.byref(err))
        if not h:
            _raise(err)
        return cls(h)

    def __copy__(self) -> Input:
        return self

    def __deepcopy__(self, memo: dict[int, Any]) -> Input:
        return self

    def json(self) -> dict[str, Any]:
        out: dict[str, Any] = json.loads(_text(core().vorlan_input_json(self.handle)))
        return out

    def run(self, analysis: str, options: Mapping[str, Any]) -> Result:
        err = _ErrorP()
        h = core().vorlan_run(self.handle, analysis.encode(), options_text(options),
                              ctypes.byref(err))
        if not h:
            _raise(err)
        return Result(h, self)


class Result:
    """A result of the core; its arrays are copied out, its renderings made on demand."""

    def __init__(self, handle: Any, source: Input) -> None:
        self.handle = handle
        self.source = source  # the input stays alive while its result does
        weakref.finalize(self, core().vorlan_result_free, handle)

    # The handle is freed with the object that holds it: a copy would hold
    # it too and outlive it, so copies are the object itself (it never
    # changes once made).
    def __copy__(self) -> Result:
        return self

    def __deepcopy__(self, memo: dict[int, Any]) -> Result:
        return self

    def json_bytes(self) -> bytes:
        out: bytes = core().vorlan_result_json(self.handle) or b""
        return out

    def json_text(self) -> str:
        return self.json_bytes().decode("utf-8", "replace")

    def array(self, name: str, copy: bool = True) -> Optional[npt.NDArray[np.float64]]:
        """The named array as a new rows x cols array, or None if there is none.

        With ``copy=False``, a view of the core's memory, valid only while
        this result lives: for a caller that copies it at once.
        """
        data = _DoubleP()
        rows = ctypes.c_int64()
        cols = ctypes.c_int64()
        if core().vorlan_result_array(self.handle, name.encode(), ctypes.byref(data),
                                      ctypes.byref(rows), ctypes.byref(cols), None) != _OK:
            return None
        shape = (rows.value, cols.value)
        if rows.value * cols.value == 0:
            return np.empty(shape)
        view: npt.NDArray[np.float64] = np.ctypeslib.as_array(data, shape=shape)
        return view.copy() if copy else view

    def render(self, fmt: str) -> str:
        err = _ErrorP()
        p = core().vorlan_result_render(self.handle, fmt.encode(), ctypes.byref(err))
        if p is None:
            _raise(err)
        return _text(p)

    def warnings(self) -> list[dict[str, Any]]:
        lib = core()
        return [json.loads(_text(lib.vorlan_result_warning(self.handle, i)))
                for i in range(lib.vorlan_result_warning_count(self.handle))]


def version() -> str:
    """The analysis core's version."""
    return _text(core().vorlan_analysis_version())
