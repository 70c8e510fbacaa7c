"""Python values into the core's input and options, and its items back into
the caller's labels.

Nothing here judges the data or the groups: the core reads a DataFrame or
an array as it reads a CSV file, column by column with each column's kind,
and checks every value and every group. What is done here is what only
Python can do: tell each column's kind from its dtype (nullable dtypes,
categoricals, datetimes with or without a time zone, object columns with
``pd.NA`` or ``None``), name the items, and write the caller's groups,
mappings and sequences, as the core's structured groups.

Items are named to the core as text: a DataFrame's columns by their labels
(``str(label)``, whatever the label's type), an array's columns by their
0-based positions (``"0"``, ``"1"``, ...). An item in a group is handed over
by that name, so it reaches its own column even when the core leaves other
columns out (an identifier, a text column, an unanswered one).
"""

from __future__ import annotations

import numbers
import os
import sys
from collections.abc import Hashable, Iterable, Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _core

if TYPE_CHECKING:
    import pandas as pd

Item = Union[int, str, Hashable]
# A mapping's keys are the groups' names, of any type: Any, since Mapping is
# invariant in its keys (dict[str, ...] is no Mapping[Hashable, ...]).
GroupsArg = Union[str, Mapping[Any, Iterable[Item]], Sequence[Iterable[Item]]]


def pandas_module() -> Any:
    """pandas if the caller has imported it, else None: an object cannot be a
    DataFrame otherwise, and arrays never need it."""
    return sys.modules.get("pandas")


def is_frame(x: Any) -> bool:
    pd = pandas_module()
    return pd is not None and isinstance(x, pd.DataFrame)


def is_path(x: Any) -> bool:
    return isinstance(x, (str, os.PathLike))


@dataclass(frozen=True)
class Naming:
    """How the caller's items are named to the core, and back.

    ``kind`` is ``"frame"``, ``"array"`` or ``"file"``; ``names`` maps a
    frame's column labels to the text the core knows them by.
    """

    kind: str
    names: dict[Hashable, str]
    back: dict[str, Hashable]

    @classmethod
    def of(cls, data: Any) -> Naming:
        if not is_frame(data):
            return cls("file" if is_path(data) else "array", {}, {})
        names = {label: str(label) for label in data.columns}
        return cls("frame", names, {text: label for label, text in names.items()})

    def ref(self, v: Any) -> Any:
        """An item of the caller's as the core's groups take it: a name, or
        for a file also a 0-based position of the items read."""
        if isinstance(v, np.generic):
            v = v.item()
        if self.kind == "frame":
            try:
                return self.names[v]
            except (KeyError, TypeError):  # not a label: the core says so by name
                return str(v)
        if self.kind == "array" and isinstance(v, int) and not isinstance(v, bool) and v >= 0:
            return str(v)
        return v

    def label(self, name: str) -> Hashable:
        """The caller's label of the item the core calls NAME."""
        if self.kind == "frame":
            return self.back.get(name, name)
        if self.kind == "array" and name.isascii() and name.isdigit():
            return int(name)
        return name


def _is_sequence(values: Any) -> bool:
    if isinstance(values, (str, bytes)):
        return False
    if isinstance(values, (np.ndarray, Sequence, range)):
        return True
    pd = pandas_module()
    return pd is not None and isinstance(values, (pd.Index, pd.Series))


def refs(naming: Naming, values: Any, where: str) -> list[Any]:
    """A sequence of items as the core takes them."""
    if not _is_sequence(values):
        raise TypeError(f"{where} must be a sequence of items, not {type(values).__name__}")
    return [naming.ref(v) for v in values]


@dataclass(frozen=True)
class Groups:
    """The caller's groups as the core's ``groups`` option, and their keys."""

    option: Union[None, str, list[dict[str, Any]]]
    keys: Optional[tuple[Hashable, ...]]  # None for the command's text, named by the core


def groups(naming: Naming, groups: Any) -> Groups:
    """A mapping gives named groups, a sequence of sequences groups named
    0, 1, ...; text is the command's syntax, handed over as it is."""
    if isinstance(groups, str) or groups is None:  # None: no groups, for the core to refuse
        return Groups(groups, None if groups is not None else ())
    if isinstance(groups, Mapping):
        entries = list(groups.items())
    elif _is_sequence(groups):
        entries = list(enumerate(groups))
    else:
        raise TypeError("groups must be a mapping of group name to items, a sequence of item "
                        f"sequences or the command's text, not {type(groups).__name__}")
    option = [{"name": str(key), "items": refs(naming, members, f"groups[{key!r}]")}
              for key, members in entries]
    return Groups(option, tuple(key for key, _ in entries))


def run_options(naming: Naming, g: Groups, reverse: Any, **options: Any) -> dict[str, Any]:
    """The options of a report or model run: the groups, the further
    reverse-keyed items (when there are any), and OPTIONS as given."""
    out: dict[str, Any] = {**options, "index_base": 0}
    if g.option is not None:
        out["groups"] = g.option
    flips = refs(naming, reverse, "reverse")
    if flips:
        out["reverse"] = flips
    return out


# ---- the data ----------------------------------------------------------------


@dataclass(frozen=True)
class Source:
    """The core's input, with the caller's labels of the items it read."""

    input: _core.Input
    naming: Naming
    items: list[Hashable]
    axis_names: tuple[Hashable, Hashable] = (None, None)  # a frame's index and columns names

    @property
    def labelled(self) -> bool:
        """Whether results are labelled (a DataFrame or a file was given)."""
        return self.naming.kind != "array"

    def wrap(self, values: npt.NDArray[np.float64],
             positions: Optional[Sequence[int]] = None) -> Any:
        """A square result as the caller gave the input: a DataFrame for a
        DataFrame or a file, labelled by the items at POSITIONS (default: all)."""
        if not self.labelled:
            return values
        labels = self.items if positions is None else [self.items[p] for p in positions]
        pd = pandas()
        out = pd.DataFrame(values, index=pd.Index(labels, tupleize_cols=False),
                           columns=pd.Index(labels, tupleize_cols=False))
        out.index.name, out.columns.name = self.axis_names
        return out

    def left_out(self) -> list[tuple[Hashable, str, str]]:
        """The columns the core left out: label, reason and why (a frame's
        index, handed over as its row names, is the first, ``row_names``)."""
        return [(self.naming.label(c["name"]), c["reason"], c["why"])
                for c in self.input.json().get("left_out", [])]


def pandas() -> Any:
    try:
        import pandas as pd
    except ImportError:
        raise ImportError("vorlan returns pandas DataFrames here: install pandas "
                          "(python3-pandas)") from None
    return pd


def read(data: Any, name: str, options: Mapping[str, Any]) -> Source:
    """DATA (a DataFrame, an array or the path of a CSV file) read by the
    core with the intake OPTIONS; NAME stands for it in messages."""
    naming = Naming.of(data)
    axis_names: tuple[Hashable, Hashable] = (None, None)
    if naming.kind == "file":
        path = os.fsencode(data)
        # A file named '-', not the standard input.
        source = _core.Input.file(b"./-" if path == b"-" else path, options)
    else:
        if naming.kind == "frame":
            table = _frame_table(data)
            axis_names = (data.index.name, data.columns.name)
        else:
            table = _array_table(data, name)
        source = _core.Input.table(table, name, options)
    items = [naming.label(n) for n in source.json()["items"]]
    return Source(source, naming, items, axis_names)


def _flags(mask: Any) -> Optional[npt.NDArray[np.uint8]]:
    if mask is None or not mask.any():
        return None
    return np.ascontiguousarray(mask, dtype=np.uint8)


def _text(v: Any) -> str:
    return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)


def _objects(t: _core.Table, name: str, values: npt.NDArray[Any], missing: Any) -> None:
    """Python objects: booleans, numbers or else text, missing where MISSING."""
    present = values[~missing]
    if len(present) and all(isinstance(v, (bool, np.bool_)) for v in present):
        t.logicals(name, np.array([bool(v) and not m for v, m in zip(values, missing)],
                                  dtype=np.uint8), _flags(missing))
    elif all(isinstance(v, numbers.Real) and not isinstance(v, (bool, np.bool_))
             for v in present):
        x = np.full(len(values), np.nan)
        x[~missing] = [float(v) for v in present]
        t.numbers(name, x)
    else:
        t.texts(name, [None if m else _text(v) for v, m in zip(values, missing)])


def _seconds(v: npt.NDArray[np.datetime64]) -> npt.NDArray[np.float64]:
    """Date-times as seconds since 1970 UTC, NaN for NaT."""
    unit, count = np.datetime_data(v.dtype)
    step, second = np.timedelta64(count, unit), np.timedelta64(1, "s")
    ticks = v.view(np.int64)
    out = ticks / float(second // step) if step < second else ticks * float(step // second)
    return np.where(np.isnat(v), np.nan, out)


def _series(t: _core.Table, name: str, s: Any) -> None:
    """One DataFrame column, of the kind its dtype says."""
    pd = pandas_module()
    types = pd.api.types
    dt = s.dtype
    if isinstance(dt, pd.CategoricalDtype):
        t.categories(name, np.ascontiguousarray(s.cat.codes.to_numpy(), dtype=np.int32),
                     [_text(c) for c in dt.categories], bool(dt.ordered))
    elif types.is_datetime64_any_dtype(dt):
        if getattr(dt, "tz", None) is not None:
            s = s.dt.tz_convert("UTC").dt.tz_localize(None)
        t.datetimes(name, _seconds(s.to_numpy(dtype="datetime64[ns]")))
    elif types.is_bool_dtype(dt) and not types.is_object_dtype(dt):
        t.logicals(name, s.to_numpy(dtype=np.uint8, na_value=0), _flags(s.isna().to_numpy()))
    elif types.is_integer_dtype(dt) and not (dt == np.uint64 and s.max() > 2**63 - 1):
        t.integers(name, s.to_numpy(dtype=np.int64, na_value=0), _flags(s.isna().to_numpy()))
    elif types.is_float_dtype(dt) or types.is_integer_dtype(dt):
        t.numbers(name, np.ascontiguousarray(s.to_numpy(dtype=np.float64, na_value=np.nan)))
    elif types.is_object_dtype(dt):
        values = s.to_numpy()
        _objects(t, name, values, pd.isna(values))
    else:  # text, and kinds the core has no column for (complex, periods, spans, ...)
        missing = s.isna().to_numpy()
        t.texts(name, [None if m else _text(v) for v, m in zip(s.to_numpy(), missing)])


def _frame_table(df: Any, counted_rows: bool = False) -> _core.Table:
    rows = len(df)
    t = _core.Table(rows)
    names = [str(c) for c in df.columns]
    dtypes = list(df.dtypes)
    if dtypes and all(isinstance(d, np.dtype) and d.kind == "f" and d.itemsize == 8
                      for d in dtypes):
        # One float64 block: usually a column-major view, not a copy.
        block = np.asfortranarray(df.to_numpy(dtype=np.float64))
        for j, name in enumerate(names):
            t.numbers(name, block[:, j])
    else:
        for j, name in enumerate(names):
            _series(t, name, df.iloc[:, j])
    pd = pandas_module()
    # pandas' default index numbers the rows; any other names them. A part
    # of a larger frame (COUNTED_ROWS) numbers its rows from where it starts.
    if not (isinstance(df.index, pd.RangeIndex) and (df.index.start == 0 or counted_rows)
            and df.index.step == 1):
        t.row_names([_text(x) for x in df.index])
    return t


def _array_table(x: Any, name: str) -> _core.Table:
    mask = None
    if isinstance(x, np.ma.MaskedArray):  # a masked entry is a missing value
        mask, x = np.ma.getmaskarray(x), x.data  # type: ignore[no-untyped-call]
    try:
        a = np.asarray(x)
    except (ValueError, TypeError) as err:
        raise ValueError(f"{name} is not a rectangular array ({err})") from None
    if a.ndim != 2:
        raise ValueError(f"{name} must be 2-D, got an array of shape {a.shape}")
    rows, cols = a.shape
    missing = np.zeros(a.shape, dtype=bool) if mask is None else mask
    t = _core.Table(rows)
    kind = a.dtype.kind
    if kind == "u" and a.dtype.itemsize == 8 and a.size and a.max() > 2**63 - 1:
        kind = "f"  # beyond the core's whole numbers
    if kind in "fiub":
        block = np.asfortranarray(a, dtype={"f": np.float64, "b": np.uint8}.get(kind, np.int64))
    for j in range(cols):
        column, gaps = f"{j}", missing[:, j]
        if kind == "f":
            t.numbers(column, block[:, j], _flags(gaps))
        elif kind in "iu":
            t.integers(column, block[:, j], _flags(gaps))
        elif kind == "b":
            t.logicals(column, block[:, j], _flags(gaps))
        elif kind == "M":
            seconds = _seconds(a[:, j])
            seconds[gaps] = np.nan
            t.datetimes(column, seconds)
        elif kind == "O":
            pd = pandas_module()
            isna = pd.isna if pd is not None else _none_or_nan
            _objects(t, column, a[:, j], gaps | np.asarray(isna(a[:, j]), dtype=bool))
        else:  # text, bytes, and kinds the core has no column for (complex, time spans)
            t.texts(column, [None if m else _text(v) for v, m in zip(a[:, j], gaps)])
    return t


def _none_or_nan(values: npt.NDArray[Any]) -> npt.NDArray[np.bool_]:
    return np.array([v is None or (isinstance(v, float) and v != v) for v in values], dtype=bool)
