"""Python values into the core's input: arrays, item names and groups.

Nothing here judges the data: the core checks every value. What is done
here is what only Python can do: take a DataFrame's columns (numpy,
nullable and ``pd.NA`` alike) into one column-major float64 array with NaN
for a missing value, turn its labels into the item names the core reports,
and resolve the items of the groups, which are labels for a DataFrame
(whatever their dtype, integers included) and 0-based positions for an
array.
"""

from __future__ import annotations

import numbers
import sys
from collections.abc import Hashable, Iterable, Mapping, Sequence
from dataclasses import dataclass, field, replace
from typing import TYPE_CHECKING, Any, Optional, Union

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    import pandas as pd

Item = Union[int, str, Hashable]
GroupsArg = Union[Mapping[Hashable, Iterable[Item]], Sequence[Iterable[Item]]]

_WHAT = {"b": "booleans", "c": "complex numbers", "O": "Python objects", "U": "strings",
         "S": "bytes", "M": "dates", "m": "time spans", "V": "records"}


def pandas_module() -> Any:
    """pandas if the caller has imported it, else None: an object cannot be a
    DataFrame otherwise, and arrays never need it."""
    return sys.modules.get("pandas")


def is_frame(x: Any) -> bool:
    pd = pandas_module()
    return pd is not None and isinstance(x, pd.DataFrame)


@dataclass(frozen=True)
class Table:
    """Values as the core takes them, with the caller's labels.

    ``values`` is a new or borrowed column-major float64 array (the core
    copies it); ``labels`` are a DataFrame's column labels, or None for an
    array, whose items are its 0-based positions.
    """

    values: npt.NDArray[np.float64]
    labels: Optional[pd.Index]
    name: str
    position: dict[Hashable, int] = field(default_factory=dict, compare=False)
    axis_names: tuple[Hashable, Hashable] = (None, None)  # a frame's index and columns names

    @property
    def n_items(self) -> int:
        return int(self.values.shape[1])

    def names(self) -> Optional[list[str]]:
        """Item names for the core: the labels as text, None for an array."""
        return None if self.labels is None else [str(x) for x in self.labels]

    def item_labels(self) -> list[Hashable]:
        return list(self.labels) if self.labels is not None else list(range(self.n_items))

    def wrap(self, values: npt.NDArray[np.float64],
             positions: Optional[npt.NDArray[np.intp]] = None) -> Any:
        """A square result as the caller gave the input: a DataFrame for a
        DataFrame, labelled by the items at POSITIONS (default: all)."""
        if self.labels is None:
            return values
        labels = self.labels if positions is None else self.labels[positions]
        out = pandas_module().DataFrame(values, index=labels.copy(), columns=labels.copy())
        out.index.name, out.columns.name = self.axis_names
        return out

    def label(self, p: int) -> Hashable:
        return self.item_labels()[p] if self.labels is not None else p


def _numeric_column(s: Any, frame_name: str) -> npt.NDArray[np.float64]:
    """One DataFrame column as float64, NaN where pandas has a missing value."""
    pd = pandas_module()
    dt = s.dtype
    if isinstance(dt, np.dtype) and dt.kind in "iufb":
        out: npt.NDArray[np.float64] = s.to_numpy(dtype=np.float64)
        return out
    if isinstance(dt, np.dtype) and dt.kind == "O":
        kind = pd.api.types.infer_dtype(s, skipna=True)
        if kind in ("integer", "floating", "mixed-integer-float", "decimal", "boolean", "empty"):
            return np.asarray(s.to_numpy(dtype=np.float64, na_value=np.nan))
    elif pd.api.types.is_numeric_dtype(dt) or pd.api.types.is_bool_dtype(dt):
        # The nullable dtypes (Int64, Float64, boolean, ...): pd.NA becomes NaN.
        return np.asarray(s.to_numpy(dtype=np.float64, na_value=np.nan))
    raise TypeError(_not_numeric(frame_name, s.name, dt))


def _not_numeric(frame_name: str, label: Hashable, dt: Any) -> str:
    return (f"{frame_name} column {label!r} is not numeric (dtype {dt}); give numbers, "
            "or recode= to turn its answers into scores")


def _frame_values(df: Any, name: str) -> npt.NDArray[np.float64]:
    rows, cols = df.shape
    dtypes = list(df.dtypes)
    if dtypes and all(isinstance(d, np.dtype) and d == np.float64 for d in dtypes):
        # One float64 block: usually a column-major view, not a copy.
        return np.asfortranarray(df.to_numpy(dtype=np.float64))
    out = np.empty((rows, cols), dtype=np.float64, order="F")
    for j in range(cols):
        out[:, j] = _numeric_column(df.iloc[:, j], name)
    return out


def text_columns(df: Any) -> list[Hashable]:
    """The labels of the columns that hold text rather than numbers."""
    out = []
    for j in range(df.shape[1]):
        try:
            _numeric_column(df.iloc[:, j], "")
        except TypeError:
            out.append(df.columns[j])
    return out


def _unique_labels(labels: Any, name: str) -> None:
    if not labels.is_unique:
        dup = labels[labels.duplicated()][0]
        raise ValueError(f"{name} has the column label {dup!r} more than once")


def _array(x: Any, name: str) -> npt.NDArray[np.float64]:
    if isinstance(x, np.ma.MaskedArray):
        # A masked entry is a missing value.
        x = np.where(np.broadcast_to(x.mask, x.shape), np.nan, x.data.astype(np.float64))
    try:
        a = np.asarray(x)
    except (ValueError, TypeError) as err:
        raise ValueError(f"{name} is not a rectangular array of numbers ({err})") from None
    if a.dtype.kind == "O":
        try:
            a = np.asarray(a, dtype=np.float64)  # None becomes NaN
        except (ValueError, TypeError):
            raise TypeError(f"{name} must hold real numbers, not Python objects "
                            f"(dtype {a.dtype})") from None
    elif a.dtype.kind not in "iufb":
        raise TypeError(f"{name} must hold real numbers, not "
                        f"{_WHAT.get(a.dtype.kind, a.dtype.name)} (dtype {a.dtype})")
    if a.ndim != 2:
        raise ValueError(f"{name} must be 2-D, got an array of shape {a.shape}")
    return np.asfortranarray(a, dtype=np.float64)


def scores(data: Any, name: str = "data") -> Table:
    """Item scores: a DataFrame (respondents by items) or a 2-D array."""
    if is_frame(data):
        _unique_labels(data.columns, name)
        return _table(_frame_values(data, name), data.columns, name)
    return _table(_array(data, name), None, name)


def labels_of(df: Any, name: str) -> Table:
    """A DataFrame's labels alone, for a frame the core reads as CSV text."""
    _unique_labels(df.columns, name)
    return _table(np.empty((0, df.shape[1]), order="F"), df.columns, name)


def without_codes(t: Table, codes: list[Any], name: str) -> Table:
    """T with the scores in CODES (missing-answer codes such as -9) made NaN,
    in a new array: the core takes in-memory scores with NaN for a missing
    one."""
    for k, c in enumerate(codes):
        if isinstance(c, (bool, np.bool_)) or not isinstance(c, numbers.Real):
            raise TypeError(f"{name}[{k}] must be a number, not {type(c).__name__} {c!r}")
    if not codes:
        return t
    values = np.where(np.isin(t.values, np.array(codes, dtype=np.float64)), np.nan, t.values)
    return replace(t, values=np.asfortranarray(values))


def matrix(r: Any, name: str = "r") -> Table:
    """A square matrix: a DataFrame with the same row and column labels, or an array."""
    if is_frame(r):
        rows, cols = list(r.index), list(r.columns)
        if len(rows) == len(cols) and rows != cols:
            k = next(k for k, (a, b) in enumerate(zip(rows, cols)) if a != b)
            raise ValueError(f"{name} must have the same row and column labels: row {k} is "
                             f"{rows[k]!r}, column {k} is {cols[k]!r}")
        if r.shape[0] != r.shape[1]:
            raise ValueError(f"{name} must be square, got shape {r.shape}")
        _unique_labels(r.columns, name)
        t = _table(_frame_values(r, name), r.columns, name)
        return replace(t, axis_names=(r.index.name, r.columns.name))
    a = _array(r, name)
    if a.shape[0] != a.shape[1]:
        raise ValueError(f"{name} must be square, got shape {a.shape}")
    return _table(a, None, name)


def _table(values: npt.NDArray[np.float64], labels: Any, name: str) -> Table:
    position: dict[Hashable, int] = {}
    if labels is not None:
        position = {label: p for p, label in enumerate(labels)}
    return Table(values, labels, name, position)


def _is_sequence(values: Any) -> bool:
    if isinstance(values, (str, bytes)):
        return False
    if isinstance(values, (np.ndarray, Sequence, range)):
        return True
    pd = pandas_module()
    return pd is not None and isinstance(values, (pd.Index, pd.Series))


def item(t: Table, v: Any, where: str, allow_reverse: bool) -> tuple[int, bool]:
    """One item: its 0-based position, and whether it was written ``-label``.

    For a DataFrame an item is a column label of any kind (``.loc``, never a
    position); for an array, a 0-based position, passed on for the core to
    check against the number of items.
    """
    if t.labels is not None:
        if isinstance(v, np.generic):
            v = v.item()
        try:
            if v in t.position:
                return t.position[v], False
        except TypeError:  # unhashable
            raise TypeError(f"{where} must be a column label, not {type(v).__name__}") from None
        if allow_reverse and isinstance(v, str) and v.startswith("-") and v[1:] in t.position:
            return t.position[v[1:]], True
        raise ValueError(f"{where} is {v!r}, which is not a column label of {t.name}")
    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Integral):
        hint = "; an array's items are its 0-based column positions" if isinstance(v, str) else ""
        raise TypeError(f"{where} must be a 0-based column position, not "
                        f"{type(v).__name__} {v!r}{hint}")
    return int(v), False


def items(t: Table, values: Any, where: str, allow_reverse: bool = False) -> list[tuple[int, bool]]:
    """A sequence of items (see ``item``)."""
    if not _is_sequence(values):
        raise TypeError(f"{where} must be a sequence of items, not {type(values).__name__}")
    if isinstance(values, np.ndarray) and values.ndim != 1:
        raise ValueError(f"{where} must be 1-D, got an array of shape {values.shape}")
    return [item(t, v, f"{where}[{k}]", allow_reverse) for k, v in enumerate(values)]


@dataclass(frozen=True)
class Groups:
    """Groups resolved to positions, as the core's ``groups`` option takes them."""

    keys: tuple[Hashable, ...]  # the caller's names: a mapping's keys, else 0, 1, ...
    members: tuple[tuple[tuple[int, bool], ...], ...]

    def option(self) -> list[dict[str, Any]]:
        return [{"name": str(k), "items": [p for p, _ in g], "reversed": [r for _, r in g]}
                for k, g in zip(self.keys, self.members)]


def groups(t: Table, groups: Any, reverse: Any = ()) -> Groups:
    """The caller's groups and reverse-keyed items, resolved against T.

    A mapping gives named groups, a sequence of sequences numbered ones.
    ``reverse`` lists further reverse-keyed items; each must be in a group,
    and an item written ``-label`` may not be listed again.
    """
    if isinstance(groups, Mapping):
        keys = tuple(groups.keys())
        entries = [(f"groups[{k!r}]", groups[k]) for k in keys]
    elif _is_sequence(groups):
        keys = tuple(range(len(groups)))
        entries = [(f"groups[{k}]", g) for k, g in enumerate(groups)]
    else:
        raise TypeError("groups must be a mapping of group name to items or a sequence of "
                        f"item sequences, not {type(groups).__name__}")
    members = [items(t, g, where, allow_reverse=True) for where, g in entries]
    flips = [p for p, _ in items(t, reverse, "reverse")]
    if flips:
        at = {p: (k, i) for k, g in enumerate(members) for i, (p, _) in enumerate(g)}
        for j, p in enumerate(flips):
            if p not in at:
                raise ValueError(f"reverse[{j}] is item {t.label(p)!r}, which is in no group")
            k, i = at[p]
            if members[k][i][1]:
                raise ValueError(f"reverse[{j}] is item {t.label(p)!r}, which is already "
                                 "reverse-keyed; reflecting it twice would undo it")
            members[k][i] = (p, True)
    return Groups(keys, tuple(tuple(g) for g in members))
