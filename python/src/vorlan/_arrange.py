"""Ordering, rearranging and reflecting the variables of a matrix."""

from __future__ import annotations

import numbers
from collections.abc import Sequence
from typing import TYPE_CHECKING, Any, Optional, Union, overload

import numpy as np
import numpy.typing as npt

from . import _args, _lib
from ._types import ArrayOrFrame, FloatArray, IndexArray, Item

if TYPE_CHECKING:
    import pandas as pd

Variable = Item


def chain_order(r: ArrayOrFrame, first: Optional[Variable] = None) -> IndexArray:
    """Chained order of the variables, strongly related ones next to each other.

    Starts from ``first``, or from the variable with the largest sum of
    squared entries along its row, then repeatedly appends the unplaced
    variable with the largest absolute entry in the row of the one placed
    last.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Finite matrix, read along its rows (``r[i, j]`` is row ``i``); it
        need not be symmetric.
    first : int or str, optional
        The first variable: a 0-based index or, for a DataFrame, a label.

    Returns
    -------
    ndarray of int, shape (n,)
        A permutation of ``0..n-1``: positions, also for a DataFrame
        (``r.columns[order]`` gives the labels).

    Notes
    -----
    Running maxima are kept in single precision, as the library does:
    among equal absolute values the last wins when rounding to single lowers
    the value (0.7) and the first otherwise (0.1). When no candidate is
    above 0 the lowest-numbered unplaced variable comes next.
    """
    m = _args.matrix(r, symmetric=False)
    ifirst = 0 if first is None else _args.item(first, "first", m, "variable")[0] + 1
    return _lib.ordr(m.values, ifirst).astype(np.intp) - 1


@overload
def rearrange(r: pd.DataFrame, order: Sequence[Variable]) -> pd.DataFrame: ...
@overload
def rearrange(r: npt.ArrayLike, order: Sequence[Variable]) -> FloatArray: ...  # type: ignore[misc]
def rearrange(r: Any, order: Sequence[Variable]) -> Any:
    """The matrix of the variables ``order``, in that order.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric finite matrix.
    order : sequence of int or str, length 1..n
        0-based variable indices or, for a DataFrame, labels; repeats are
        allowed (a repeated variable's copies meet at its diagonal entry).

    Returns
    -------
    ndarray or DataFrame, shape (len(order), len(order))
        Entry ``[i, j]`` is ``r[order[i], order[j]]``; a DataFrame keeps the
        labels in the new order.
    """
    m = _args.matrix(r)
    ps = [p for p, _ in _args.items(order, "order", m, "variable")]
    if not ps:
        raise ValueError("order is empty; list at least one variable")
    if len(ps) > m.n:
        raise ValueError(f"order lists {len(ps)} variables, but r has {m.n}; "
                         "the result cannot be larger than r")
    values = m.values
    _lib.rrdr(values, _args.index_vector(ps))
    k = len(ps)
    return m.wrap(np.array(values[:k, :k], order="F"), np.array(ps))


@overload
def reflect(r: pd.DataFrame, variables: Union[Variable, Sequence[Variable]]) -> pd.DataFrame: ...
@overload
def reflect(r: npt.ArrayLike,  # type: ignore[misc]
            variables: Union[Variable, Sequence[Variable]]) -> FloatArray: ...
def reflect(r: Any, variables: Union[Variable, Sequence[Variable]]) -> Any:
    """Reverse the sign of the listed variables.

    Every off-diagonal entry in a listed variable's row and column changes
    sign (a sign-bit flip: 0 becomes -0); the diagonal is kept. Listing a
    variable twice undoes it.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric finite matrix.
    variables : int, str or sequence of them
        0-based variable indices or, for a DataFrame, labels; may be empty.

    Returns
    -------
    ndarray or DataFrame, shape (n, n)
    """
    m = _args.matrix(r)
    if isinstance(variables, (str, np.str_, numbers.Integral)):
        ps = [_args.item(variables, "variables", m, "variable")[0]]
    else:
        ps = [p for p, _ in _args.items(variables, "variables", m, "variable")]
    if len(ps) > _args.INT32_MAX:
        raise ValueError("variables lists more entries than the library can count")
    values = m.values
    _lib.rflt(values, _args.index_vector(ps))
    return m.wrap(values)
