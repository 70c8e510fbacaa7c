"""``correlate``: the correlations of item scores."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any, Optional, Union

from . import _convert, _result
from ._convert import Item
from ._reliability import intake
from ._types import Data


def correlate(
    data: Data,
    *,
    input: Optional[str] = None,
    missing: Optional[Sequence[float]] = None,
    na: Optional[Sequence[str]] = None,
    items: Optional[Union[str, Sequence[Item]]] = None,
    exclude: Optional[Union[str, Sequence[Item]]] = None,
    skip_rows: Optional[int] = None,
    recode: Optional[Mapping[str, float]] = None,
    long: Optional[Union[str, Sequence[str]]] = None,
    threads: Optional[int] = None,
    correlation: Optional[str] = None,
    correct: Optional[float] = None,
    smooth: Optional[bool] = None,
) -> Any:
    """Pearson (or polychoric, or tetrachoric) correlations of item scores,
    each pair over the respondents who answered both (pairwise complete).

    Parameters
    ----------
    data : DataFrame, array_like or path
        Item scores, read as ``reliability`` reads them (a matrix is refused:
        it has no scores to correlate).
    input, missing, na, items, exclude, skip_rows, recode, long, threads
        As for ``reliability``.
    correlation, correct, smooth
        As for ``reliability``: ``correlation="polychoric"`` or
        ``"tetrachoric"`` for ordinal items.

    Returns
    -------
    ndarray or DataFrame, shape (items, items)
        An array for an array, else a DataFrame labelled by the items read.

    Warns
    -----
    VorlanWarning
        For each result that looks wrong.
    """
    source = _convert.read(data, "data", intake(
        data, input=input, missing=missing, na=na, items=items, exclude=exclude,
        skip_rows=skip_rows, recode=recode, long=long, threads=threads, correlation=correlation,
        correct=correct, smooth=smooth))
    run = source.input.run("correlate", {"threads": threads, "index_base": 0})
    values = run.array("matrix")
    assert values is not None
    _result.found_warnings(run, source, (), stacklevel=3)
    return source.wrap(values)
