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


class _Summary(ctypes.Structure):
    pass


class _Table(ctypes.Structure):
    pass  # opaque


_ErrorP = ctypes.POINTER(_Error)
_InputP = ctypes.POINTER(_Input)
_ResultP = ctypes.POINTER(_Result)
_TableP = ctypes.POINTER(_Table)
_SummaryP = ctypes.POINTER(_Summary)
_DoubleP = ctypes.POINTER(ctypes.c_double)


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    i64 = ctypes.c_int64
    text = ctypes.c_char_p
    err_out = ctypes.POINTER(_ErrorP)
    names = ctypes.POINTER(ctypes.c_char_p)
    flags = ctypes.POINTER(ctypes.c_uint8)
    signatures: dict[str, tuple[Any, list[Any]]] = {
        "vorlan_error_status": (ctypes.c_int, [_ErrorP]),
        "vorlan_error_message": (text, [_ErrorP]),
        "vorlan_error_argument": (text, [_ErrorP]),
        "vorlan_error_item": (i64, [_ErrorP]),
        "vorlan_error_column": (i64, [_ErrorP]),
        "vorlan_error_line": (i64, [_ErrorP]),
        "vorlan_error_free": (None, [_ErrorP]),
        "vorlan_input_file": (_InputP, [text, text, err_out]),
        "vorlan_table_new": (_TableP, [i64, err_out]),
        "vorlan_table_free": (None, [_TableP]),
        "vorlan_table_add_numbers": (ctypes.c_int, [_TableP, text, _DoubleP, flags, err_out]),
        "vorlan_table_add_integers": (ctypes.c_int, [_TableP, text, ctypes.POINTER(i64), flags,
                                                     err_out]),
        "vorlan_table_add_logicals": (ctypes.c_int, [_TableP, text, flags, flags, err_out]),
        "vorlan_table_add_texts": (ctypes.c_int, [_TableP, text, names, err_out]),
        "vorlan_table_add_categories": (ctypes.c_int, [_TableP, text,
                                                       ctypes.POINTER(ctypes.c_int32), names,
                                                       ctypes.c_int32, ctypes.c_int, err_out]),
        "vorlan_table_add_datetimes": (ctypes.c_int, [_TableP, text, _DoubleP, flags, err_out]),
        "vorlan_table_set_row_names": (ctypes.c_int, [_TableP, names, err_out]),
        "vorlan_input_table": (_InputP, [_TableP, text, text, err_out]),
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
        "vorlan_summary_new": (_SummaryP, [text, err_out]),
        "vorlan_summary_free": (None, [_SummaryP]),
        "vorlan_summary_add_table": (ctypes.c_int, [_SummaryP, _TableP, text, err_out]),
        "vorlan_summary_add_file": (ctypes.c_int, [_SummaryP, text, err_out]),
        "vorlan_summary_merge": (ctypes.c_int, [_SummaryP, _SummaryP, err_out]),
        "vorlan_summary_rows": (i64, [_SummaryP]),
        "vorlan_summary_serialize": (ctypes.c_int, [_SummaryP, ctypes.POINTER(ctypes.c_void_p),
                                                    ctypes.POINTER(ctypes.c_size_t), err_out]),
        "vorlan_summary_deserialize": (_SummaryP, [ctypes.c_char_p, ctypes.c_size_t, text, text,
                                                   err_out]),
        "vorlan_summary_finish": (_InputP, [_SummaryP, err_out]),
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


def _raise(err: Any) -> None:
    """Raises the error the core stored in ERR (an _ErrorP), and frees it."""
    lib = core()
    if not err:
        raise MemoryError("the analysis core failed without saying why")
    try:
        e = CoreError(lib.vorlan_error_status(err), _text(lib.vorlan_error_message(err)),
                      _text(lib.vorlan_error_argument(err)), lib.vorlan_error_item(err),
                      lib.vorlan_error_column(err), lib.vorlan_error_line(err))
    finally:
        lib.vorlan_error_free(err)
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


# The core names options in messages as the caller gives them here
# (``missing = -99``, not the command's ``--missing -99``).
FRONT_END = "python"


def ours(options: Mapping[str, Any]) -> dict[str, Any]:
    """OPTIONS with the front end whose words the core's messages use."""
    return {"front_end": FRONT_END, **options}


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


def _texts(values: Sequence[Optional[str]], what: str) -> Any:
    """VALUES as an array of C strings, None a NULL (a missing value)."""
    arr = (ctypes.c_char_p * len(values))()
    arr[:] = [None if v is None else encode(v, what) for v in values]
    return arr


def _flags(missing: Optional[npt.NDArray[np.uint8]]) -> Any:
    return None if missing is None else missing.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8))


class Table:
    """A data frame handed to the core column by column (each column is
    copied there at once), then read by its intake rules as ``input``."""

    def __init__(self, rows: int) -> None:
        err = _ErrorP()
        h = core().vorlan_table_new(rows, ctypes.byref(err))
        if not h:
            _raise(err)
        self.handle = h
        self.rows = rows
        weakref.finalize(self, core().vorlan_table_free, h)

    def _done(self, status: int, err: Any) -> None:
        if status != _OK:
            _raise(err)

    def numbers(self, name: str, x: npt.NDArray[np.float64],
                missing: Optional[npt.NDArray[np.uint8]] = None) -> None:
        """Doubles, NaN or a MISSING flag for a missing value."""
        assert x.dtype == np.float64 and x.shape == (self.rows,) and x.flags.c_contiguous
        err = _ErrorP()
        self._done(core().vorlan_table_add_numbers(
            self.handle, encode(name, "the column name"), x.ctypes.data_as(_DoubleP),
            _flags(missing), ctypes.byref(err)), err)

    def integers(self, name: str, x: npt.NDArray[np.int64],
                 missing: Optional[npt.NDArray[np.uint8]] = None) -> None:
        assert x.dtype == np.int64 and x.shape == (self.rows,) and x.flags.c_contiguous
        err = _ErrorP()
        self._done(core().vorlan_table_add_integers(
            self.handle, encode(name, "the column name"),
            x.ctypes.data_as(ctypes.POINTER(ctypes.c_int64)), _flags(missing),
            ctypes.byref(err)), err)

    def logicals(self, name: str, x: npt.NDArray[np.uint8],
                 missing: Optional[npt.NDArray[np.uint8]] = None) -> None:
        assert x.dtype == np.uint8 and x.shape == (self.rows,) and x.flags.c_contiguous
        err = _ErrorP()
        self._done(core().vorlan_table_add_logicals(
            self.handle, encode(name, "the column name"), _flags(x), _flags(missing),
            ctypes.byref(err)), err)

    def texts(self, name: str, values: Sequence[Optional[str]]) -> None:
        """Text, None for a missing value."""
        err = _ErrorP()
        self._done(core().vorlan_table_add_texts(
            self.handle, encode(name, "the column name"), _texts(values, f"a text of {name!r}"),
            ctypes.byref(err)), err)

    def categories(self, name: str, codes: npt.NDArray[np.int32], levels: Sequence[str],
                   ordered: bool) -> None:
        """Codes into LEVELS, negative for a missing value."""
        assert codes.dtype == np.int32 and codes.shape == (self.rows,) and codes.flags.c_contiguous
        err = _ErrorP()
        self._done(core().vorlan_table_add_categories(
            self.handle, encode(name, "the column name"),
            codes.ctypes.data_as(ctypes.POINTER(ctypes.c_int32)),
            _texts(levels, f"a level of {name!r}"), len(levels), int(ordered),
            ctypes.byref(err)), err)

    def datetimes(self, name: str, seconds: npt.NDArray[np.float64],
                  missing: Optional[npt.NDArray[np.uint8]] = None) -> None:
        """Seconds since 1970-01-01 00:00 UTC, NaN missing."""
        assert seconds.dtype == np.float64 and seconds.shape == (self.rows,)
        assert seconds.flags.c_contiguous
        err = _ErrorP()
        self._done(core().vorlan_table_add_datetimes(
            self.handle, encode(name, "the column name"), seconds.ctypes.data_as(_DoubleP),
            _flags(missing), ctypes.byref(err)), err)

    def row_names(self, names: Sequence[str]) -> None:
        err = _ErrorP()
        self._done(core().vorlan_table_set_row_names(
            self.handle, _texts(names, "a row name"), ctypes.byref(err)), err)


class Input:
    """An input the core has read and checked; read-only, freed with the object."""

    def __init__(self, handle: Any) -> None:
        self.handle = handle
        weakref.finalize(self, core().vorlan_input_free, handle)

    @classmethod
    def table(cls, table: Table, name: str, options: Mapping[str, Any]) -> Input:
        """TABLE read by the core's intake rules; NAME stands for it in messages."""
        err = _ErrorP()
        h = core().vorlan_input_table(table.handle, encode(name, "the argument name"),
                                      options_text(ours(options)), ctypes.byref(err))
        if not h:
            _raise(err)
        return cls(h)

    @classmethod
    def file(cls, path: bytes, options: Mapping[str, Any]) -> Input:
        """A CSV file, read by the core's intake rules."""
        if b"\0" in path:
            raise ValueError(f"the path {path!r} holds a NUL character")
        err = _ErrorP()
        h = core().vorlan_input_file(path, options_text(ours(options)), ctypes.byref(err))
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
        h = core().vorlan_run(self.handle, analysis.encode(), options_text(ours(options)),
                              ctypes.byref(err))
        if not h:
            _raise(err)
        return Result(h, self)



class Summary:
    """A summary of item scores in the core: the sums every analysis needs
    from blocks of rows, merged, written to bytes and read back, and
    finished into an input (the same input as one pass over all the rows)."""

    def __init__(self, handle: Any) -> None:
        self.handle = handle
        weakref.finalize(self, core().vorlan_summary_free, handle)

    @classmethod
    def new(cls, options: Mapping[str, Any]) -> Summary:
        """An empty summary; OPTIONS: the intake keys every block is read with."""
        err = _ErrorP()
        h = core().vorlan_summary_new(options_text(ours(options)), ctypes.byref(err))
        if not h:
            _raise(err)
        return cls(h)

    @classmethod
    def from_bytes(cls, data: bytes, name: str, options: Mapping[str, Any]) -> Summary:
        """The summary DATA holds (as to_bytes wrote it, on any platform)."""
        err = _ErrorP()
        h = core().vorlan_summary_deserialize(data, len(data), encode(name, "the summary name"),
                                              options_text(options), ctypes.byref(err))
        if not h:
            _raise(err)
        return cls(h)

    def _done(self, status: int, err: Any) -> None:
        if status != _OK:
            _raise(err)

    def add_table(self, table: Table, name: str) -> None:
        """TABLE's rows, read as a CSV file of its columns is."""
        err = _ErrorP()
        self._done(core().vorlan_summary_add_table(self.handle, table.handle,
                                                   encode(name, "the argument name"),
                                                   ctypes.byref(err)), err)

    def add_file(self, path: bytes) -> None:
        """A CSV file's rows, or the summary a file holds."""
        if b"\0" in path:
            raise ValueError(f"the path {path!r} holds a NUL character")
        err = _ErrorP()
        self._done(core().vorlan_summary_add_file(self.handle, path, ctypes.byref(err)), err)

    def merge(self, other: Summary) -> None:
        """OTHER's rows added to these (OTHER is unchanged)."""
        err = _ErrorP()
        self._done(core().vorlan_summary_merge(self.handle, other.handle, ctypes.byref(err)), err)

    @property
    def rows(self) -> int:
        return int(core().vorlan_summary_rows(self.handle))

    def to_bytes(self) -> bytes:
        """The summary as bytes, the same on every platform."""
        data = ctypes.c_void_p()
        size = ctypes.c_size_t()
        err = _ErrorP()
        self._done(core().vorlan_summary_serialize(self.handle, ctypes.byref(data),
                                                   ctypes.byref(size), ctypes.byref(err)), err)
        return ctypes.string_at(data, size.value)

    def finish(self) -> Input:
        """The input of every analysis from the rows summarised."""
        err = _ErrorP()
        h = core().vorlan_summary_finish(self.handle, ctypes.byref(err))
        if not h:
            _raise(err)
        return Input(h)


class Result:
    """A result of the core; its arrays are copied out, its renderings made on demand."""

    def __init__(self, handle: Any, source: Input) -> None:
        self.handle = handle
        self.source = source  # the input stays alive while its result does
        self._json: Optional[dict[str, Any]] = None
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

    def json(self) -> dict[str, Any]:
        """The report, parsed (once: it is made the first time it is asked for)."""
        if self._json is None:
            self._json = json.loads(self.json_text())
        return self._json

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
