"""Argument checks and conversions shared by the public functions.

The routines check nothing, so everything is checked here before any of
them runs: a mistake becomes a ``TypeError`` or ``ValueError`` whose message
names the argument and the offending entry.
"""

from __future__ import annotations

import numbers
import sys
from collections.abc import Hashable, Sequence
from dataclasses import dataclass
from functools import cached_property
from typing import Any, Optional

import numpy as np
import numpy.typing as npt

from . import _convert

INT32_MAX = 2**31 - 1

# Mirrored entries may differ by this much relative to the largest entry
# (numpy.corrcoef, for one, leaves differences in the last bit); beyond it
# the matrix is not symmetric.
SYMMETRY_TOLERANCE = 1e-12


def _frame_type() -> Any:
    # pandas is only consulted when the caller has imported it: an object
    # cannot be a DataFrame otherwise.
    pd = sys.modules.get("pandas")
    return getattr(pd, "DataFrame", None) if pd is not None else None


def _show(x: Any) -> str:
    return repr(float(x))


@dataclass(frozen=True)
class Matrix:
    """A checked square matrix: a fresh Fortran-ordered float64 copy."""

    values: npt.NDArray[np.float64]
    labels: Optional[tuple[Hashable, ...]]  # column labels of a DataFrame
    frame: Any  # the DataFrame given, or None

    @property
    def n(self) -> int:
        return self.values.shape[0]

    @cached_property
    def position(self) -> dict[Hashable, int]:
        """Each label's 0-based position."""
        return {label: p for p, label in enumerate(self.labels or ())}

    def wrap(self, values: npt.NDArray[np.float64],
             positions: Optional[npt.NDArray[np.intp]] = None) -> Any:
        """The result as the caller gave the input: a DataFrame for a DataFrame."""
        if self.frame is None:
            return values
        labels = self.frame.columns if positions is None else self.frame.columns[positions]
        out = type(self.frame)(values, index=labels, columns=labels)
        out.index.name = self.frame.index.name
        out.columns.name = self.frame.columns.name
        return out


def matrix(r: Any, name: str = "r", symmetric: bool = True) -> Matrix:
    """Checks ``r`` and copies it once into a Fortran-ordered float64 array.

    With ``symmetric``, mirrored entries must agree (to rounding) and the
    upper triangle is copied into the lower one, so that every routine sees
    an exactly symmetric matrix whichever triangle it reads.
    """
    frame = None
    labels = None
    frame_type = _frame_type()
    if frame_type is not None and isinstance(r, frame_type):
        frame = r
        labels = _frame_labels(r, name)
        source: Any = _convert._frame_values(r, name)
    elif isinstance(r, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array; fill or remove the masked entries first")
    else:
        source = r
    try:
        a = np.asarray(source)
    except (ValueError, TypeError) as err:
        raise ValueError(f"{name} is not a rectangular array of numbers ({err})") from None
    if a.dtype.kind not in "iuf":
        what = {"b": "booleans", "c": "complex numbers", "O": "Python objects",
                "U": "strings", "S": "bytes", "M": "dates", "m": "time spans"}
        raise TypeError(
            f"{name} must hold real numbers, not {what.get(a.dtype.kind, a.dtype.name)} "
            f"(dtype {a.dtype})"
        )
    if a.ndim != 2:
        raise ValueError(f"{name} must be a 2-D matrix, got an array of shape {a.shape}")
    if a.shape[0] != a.shape[1]:
        raise ValueError(f"{name} must be square, got shape {a.shape}")
    if a.shape[0] == 0:
        raise ValueError(f"{name} is empty")
    if a.shape[0] > INT32_MAX:
        raise ValueError(f"{name} has {a.shape[0]} rows, more than the library can index")
    # The one copy: new memory, Fortran order, float64 (ints widen exactly).
    values = np.array(a, dtype=np.float64, order="F", copy=True)
    if not np.isfinite(values).all():
        i, j = (int(x) for x in np.argwhere(~np.isfinite(values))[0])
        raise ValueError(f"{_entry(name, labels, i, j)} is {_show(values[i, j])}; "
                         "entries must be finite")
    if symmetric:
        _symmetrise(values, name, labels)
    return Matrix(values, labels, frame)


def _entry(name: str, labels: Optional[tuple[Hashable, ...]], i: int, j: int) -> str:
    if labels is None:
        return f"{name}[{i}, {j}]"
    return f"{name}.loc[{labels[i]!r}, {labels[j]!r}]"


def _frame_labels(df: Any, name: str) -> tuple[Hashable, ...]:
    cols = list(df.columns)
    rows = list(df.index)
    if len(rows) == len(cols) and rows != cols:
        k = next(k for k, (a, b) in enumerate(zip(rows, cols)) if a != b)
        raise ValueError(
            f"{name} must have the same row and column labels: row {k} is {rows[k]!r}, "
            f"column {k} is {cols[k]!r}"
        )
    seen: set[Hashable] = set()
    for c in cols:
        if c in seen:
            raise ValueError(f"{name} repeats the label {c!r}")
        seen.add(c)
    return tuple(cols)


def _symmetrise(a: npt.NDArray[np.float64], name: str, labels: Optional[tuple[Hashable, ...]]) -> None:
    # Usually the triangles agree bit for bit and one pass finds that.
    bits = a.view(np.uint64)
    differ = bits != bits.T
    if not differ.any():
        return
    i, j = np.nonzero(np.triu(differ))
    scale = max(1.0, float(np.abs(a).max()))
    far = np.abs(a[i, j] - a[j, i]) > SYMMETRY_TOLERANCE * scale
    if far.any():
        k = np.flatnonzero(far)[0]
        p, q = int(i[k]), int(j[k])
        raise ValueError(
            f"{name} is not symmetric: {_entry(name, labels, p, q)} = {_show(a[p, q])}, "
            f"{_entry(name, labels, q, p)} = {_show(a[q, p])}"
        )
    a[j, i] = a[i, j]


def integer(value: Any, name: str, low: int = 0, high: int = INT32_MAX) -> int:
    """A Python int in ``low..high`` from an integer (never a bool or float)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} {value!r}")
    v = int(value)
    if v < low:
        raise ValueError(f"{name} = {v} is negative; it must be {low} or more"
                         if low == 0 else f"{name} = {v} is below {low}")
    if v > high:
        raise ValueError(f"{name} = {v} is too large; it must be at most {high}")
    return v


def items(values: Any, name: str, m: Matrix, what: str = "item",
          allow_reverse: bool = False) -> list[tuple[int, bool]]:
    """0-based positions from a sequence of positions or labels.

    For a DataFrame ``r`` every entry is a column label, of whatever type
    (integers included, as with ``.loc``); for an array, entries are 0-based
    positions. With ``allow_reverse``, a string that is not a label but is
    ``-`` followed by one names that item reverse-keyed. Returns
    (position, reversed) pairs; repeats are left to the caller.
    """
    if isinstance(values, (str, bytes)) or not _is_sequence(values):
        raise TypeError(f"{name} must be a sequence of {what}s, not {type(values).__name__}")
    if isinstance(values, np.ndarray):
        if values.ndim != 1:
            raise ValueError(f"{name} must be 1-D, got an array of shape {values.shape}")
        if values.dtype.kind in "iu" and m.labels is None:
            return _positions(values, name, m, what)
        if values.dtype.kind not in "OU" and m.labels is None:
            raise TypeError(f"{name} must hold {what} indices or labels, not dtype {values.dtype}")
    return [item(v, f"{name}[{k}]", m, what, allow_reverse, holder=name)
            for k, v in enumerate(values)]


def _is_sequence(values: Any) -> bool:
    if isinstance(values, (np.ndarray, Sequence, range)):
        return True
    pd = sys.modules.get("pandas")
    return pd is not None and isinstance(values, (pd.Index, pd.Series))


def _positions(arr: npt.NDArray[np.integer[Any]], name: str, m: Matrix, what: str) -> list[tuple[int, bool]]:
    # An integer array of any width, checked as a whole.
    neg = np.flatnonzero(arr < 0)
    if neg.size:
        raise ValueError(f"{name}[{neg[0]}] = {arr[neg[0]]} is negative; "
                         f"{what}s are numbered from 0")
    big = np.flatnonzero(arr >= m.n)
    if big.size:
        raise ValueError(f"{name} holds {what} {arr[big[0]]}, but r has {m.n} {what}s")
    return [(int(v), False) for v in arr]


def item(v: Any, name: str, m: Matrix, what: str = "item", allow_reverse: bool = False,
         holder: Optional[str] = None) -> tuple[int, bool]:
    """One 0-based position, with whether it was written reverse-keyed.

    ``name`` is the entry (``groups[1][2]``), ``holder`` the sequence that
    holds it (``groups[1]``), if any.
    """
    if isinstance(v, np.generic):
        v = v.item()
    if m.labels is not None:
        # A DataFrame's items are its labels, whatever their type: as .loc.
        try:
            if v in m.position:
                return m.position[v], False
        except TypeError:
            raise TypeError(f"{name} must be a label, not {type(v).__name__}") from None
        if allow_reverse and isinstance(v, str) and v.startswith("-") and v[1:] in m.position:
            return m.position[v[1:]], True
        raise ValueError(f"{name} is {v!r}, which is not a label of r")
    if isinstance(v, str):
        if m.labels is None:
            raise TypeError(
                f"{name} is the label {v!r}, but r has no labels; pass a DataFrame or "
                f"0-based {what} indices"
            )
        if v in m.position:
            return m.position[v], False
        if allow_reverse and v.startswith("-") and v[1:] in m.position:
            return m.position[v[1:]], True
        raise ValueError(f"{name} is {v!r}, which is not a label of r")
    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Integral):
        raise TypeError(
            f"{name} must be a 0-based {what} index"
            + (" or a label" if m.labels is not None else "")
            + f", not {type(v).__name__} {v!r}"
        )
    p = int(v)
    if p < 0:
        raise ValueError(f"{name} = {p} is negative; {what}s are numbered from 0")
    if p >= m.n:
        where = f"{holder} holds {what} {p}" if holder else f"{name} is {what} {p}"
        raise ValueError(f"{where}, but r has {m.n} {what}s")
    return p, False


def index_vector(positions: Sequence[int]) -> npt.NDArray[np.int32]:
    """1-based int32 vector for the routines."""
    return np.asarray(positions, dtype=np.int64).astype(np.int32) + np.int32(1)
