"""Ordering, rearranging and reflecting the variables of a matrix."""

from __future__ import annotations

import numbers
from collections.abc import Sequence
from typing import TYPE_CHECKING, Any, Optional, Union, overload

import numpy as np
import numpy.typing as npt

from . import _convert
from ._types import CsvPath, Data, FloatArray, IndexArray, Item

if TYPE_CHECKING:
    import pandas as pd

Variable = Item


def _matrix(r: Any) -> _convert.Source:
    """R read by the core as a correlation or covariance matrix."""
    return _convert.read(r, "r", {"input": "cor", "index_base": 0})


def _checked(source: _convert.Source, options: dict[str, Any]) -> FloatArray:
    """The matrix as the core checked it (mirrored pairs made equal, a unit
    diagonal made exact, listed items reflected), in the input's order: the
    order analysis gives it rearranged to the chained order, and the
    rearrangement is undone here (a copy of entries, bit for bit)."""
    run = source.input.run("order", {**options, "index_base": 0})
    order = run.array("order")
    arranged = run.array("matrix")
    assert order is not None and arranged is not None
    back = np.argsort(order[:, 0].astype(np.intp), kind="stable")
    return np.asfortranarray(arranged[np.ix_(back, back)])


def _ref(source: _convert.Source, v: Any) -> Any:
    """A variable as the core's ``first`` and ``reflect`` take it: a frame's
    label by its name, an array's 0-based position as the number it is."""
    if source.naming.kind == "frame":
        return source.naming.ref(v)
    return v.item() if isinstance(v, np.generic) else v


def _position(source: _convert.Source, v: Any, where: str) -> int:
    """The 0-based position of variable V, for picking rows of a result."""
    if source.labelled:
        if isinstance(v, np.generic):
            v = v.item()
        try:
            return source.items.index(v)
        except (ValueError, TypeError):
            raise ValueError(f"{where} is {v!r}, which is not a column label of r") from None
    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Integral):
        raise TypeError(f"{where} must be a 0-based column position, not "
                        f"{type(v).__name__} {v!r}")
    p = int(v)
    if not 0 <= p < len(source.items):
        raise ValueError(f"{where} is {p}, but r has {len(source.items)} variables "
                         f"(0 to {len(source.items) - 1})")
    return p


def chain_order(r: Data, first: Optional[Variable] = None) -> IndexArray:
    """Chained order of the variables, strongly related ones next to each other.

    Starts from ``first``, or from the variable with the largest sum of
    squared entries along its row, then repeatedly appends the unplaced
    variable with the largest absolute entry in the row of the one placed
    last.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric correlation or covariance matrix (a covariance matrix is
        ordered by its correlations).
    first : int or label, optional
        The first variable: a 0-based index for an array, a label for a
        DataFrame.

    Returns
    -------
    ndarray of int, shape (n,)
        A permutation of ``0..n-1``: positions, also for a DataFrame
        (``r.columns[order]`` gives the labels).

    Notes
    -----
    With :math:`o_1` the first variable, :math:`o_{m+1}` is the unplaced
    variable :math:`j` with the largest :math:`|r_{o_m j}|`. Running maxima
    are kept in single precision, as the library does: among equal absolute
    values the last wins when rounding to single lowers the value (0.7) and
    the first otherwise (0.1). When no candidate is above 0 the
    lowest-numbered unplaced variable comes next.
    """
    source = _matrix(r)
    options: dict[str, Any] = {"index_base": 0}
    if first is not None:
        options["first"] = _ref(source, first)
    order = source.input.run("order", options).array("order")
    assert order is not None
    out: IndexArray = order[:, 0].astype(np.intp)
    return out


@overload
def rearrange(r: CsvPath, order: Sequence[Variable]) -> pd.DataFrame: ...
@overload
def rearrange(r: pd.DataFrame, order: Sequence[Variable]) -> pd.DataFrame: ...
@overload
def rearrange(r: npt.ArrayLike, order: Sequence[Variable]) -> FloatArray: ...  # type: ignore[misc]
def rearrange(r: Any, order: Sequence[Variable]) -> Any:
    """The matrix of the variables ``order``, in that order.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric correlation or covariance matrix.
    order : sequence of int or label
        0-based variable indices for an array, labels for a DataFrame;
        repeats are allowed (a repeated variable's copies meet at its
        diagonal entry).

    Returns
    -------
    ndarray or DataFrame, shape (len(order), len(order))
        Entry ``[i, j]`` is ``r[order[i], order[j]]`` of the matrix as
        checked (each mirrored pair replaced by its mean, a unit diagonal
        made exact); a DataFrame keeps the labels in the new order.
    """
    source = _matrix(r)
    if not _convert._is_sequence(order):
        raise TypeError(f"order must be a sequence of items, not {type(order).__name__}")
    listed = [_position(source, v, f"order[{k}]") for k, v in enumerate(order)]
    ps = np.array(listed, dtype=np.intp)
    return source.wrap(np.asfortranarray(_checked(source, {})[np.ix_(ps, ps)]), listed)


@overload
def reflect(r: CsvPath, variables: Union[Variable, Sequence[Variable]]) -> pd.DataFrame: ...
@overload
def reflect(r: pd.DataFrame, variables: Union[Variable, Sequence[Variable]]) -> pd.DataFrame: ...
@overload
def reflect(r: npt.ArrayLike,  # type: ignore[misc]
            variables: Union[Variable, Sequence[Variable]]) -> FloatArray: ...
def reflect(r: Any, variables: Union[Variable, Sequence[Variable]]) -> Any:
    """Reverse the sign of the listed variables.

    Every off-diagonal entry in a listed variable's row and column changes
    sign (a sign-bit flip: 0 becomes -0); the diagonal is kept.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric correlation or covariance matrix.
    variables : int, label or sequence of them
        0-based variable indices for an array, labels for a DataFrame; may
        be empty.

    Returns
    -------
    ndarray or DataFrame, shape (n, n)
        The matrix as checked (each mirrored pair replaced by its mean, a
        unit diagonal made exact), the listed variables reflected.
    """
    source = _matrix(r)
    single = isinstance(variables, (str, np.str_, numbers.Integral)) or (
        source.labelled and not _convert._is_sequence(variables))
    if single:
        listed = [_ref(source, variables)]
    elif _convert._is_sequence(variables):
        listed = [_ref(source, v) for v in variables]  # type: ignore[union-attr]
    else:
        raise TypeError(f"variables must be a sequence of items, not {type(variables).__name__}")
    return source.wrap(_checked(source, {"reflect": listed}))
