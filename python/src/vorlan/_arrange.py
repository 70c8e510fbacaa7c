"""Ordering, rearranging and reflecting the variables of a matrix."""

from __future__ import annotations

import numbers
from collections.abc import Sequence
from typing import TYPE_CHECKING, Any, Optional, Union, overload

import numpy as np
import numpy.typing as npt

from . import _convert, _core
from ._types import ArrayOrFrame, FloatArray, IndexArray, Item

if TYPE_CHECKING:
    import pandas as pd

Variable = Item


def _checked(t: _convert.Table, options: dict[str, Any]) -> FloatArray:
    """The matrix as the core checked it (mirrored pairs made equal, a unit
    diagonal made exact, listed items reflected), in the input's order: the
    order analysis gives it rearranged to the chained order, and the
    rearrangement is undone here (a copy of entries, bit for bit)."""
    run = _core.Input.matrix(t.values, t.names(), {"index_base": 0}).run(
        "order", {**options, "index_base": 0})
    order = run.array("order")
    arranged = run.array("matrix")
    assert order is not None and arranged is not None
    back = np.argsort(order[:, 0].astype(np.intp), kind="stable")
    return np.asfortranarray(arranged[np.ix_(back, back)])


def _position(t: _convert.Table, v: Any, where: str) -> int:
    p, _ = _convert.item(t, v, where, allow_reverse=False)
    return p


def chain_order(r: ArrayOrFrame, first: Optional[Variable] = None) -> IndexArray:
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
    t = _convert.matrix(r, "r")
    options: dict[str, Any] = {"index_base": 0}
    if first is not None:
        options["first"] = _position(t, first, "first")
    run = _core.Input.matrix(t.values, t.names(), {"index_base": 0}).run("order", options)
    order = run.array("order")
    assert order is not None
    out: IndexArray = order[:, 0].astype(np.intp)
    return out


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
    t = _convert.matrix(r, "r")
    checked = _checked(t, {})
    listed = [p for p, _ in _convert.items(t, order, "order")]
    for k, p in enumerate(listed):
        if not 0 <= p < t.n_items:
            raise ValueError(f"order[{k}] is {p}, but r has {t.n_items} variables "
                             f"(0 to {t.n_items - 1})")
    ps = np.array(listed, dtype=np.intp)
    return t.wrap(np.asfortranarray(checked[np.ix_(ps, ps)]), ps)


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
    t = _convert.matrix(r, "r")
    single = isinstance(variables, (str, np.str_, numbers.Integral)) or (
        t.labels is not None and not _convert._is_sequence(variables))
    if single:
        ps = [_position(t, variables, "variables")]
    else:
        ps = [p for p, _ in _convert.items(t, variables, "variables")]
    return t.wrap(_checked(t, {"reflect": ps}))
