"""Coefficients of proportionality between correlation profiles."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Union, overload

import numpy as np
import numpy.typing as npt

from . import _convert
from ._types import CsvPath, FloatArray

if TYPE_CHECKING:
    import pandas as pd


@overload
def proportionality(r: CsvPath, leave_pair_out: bool = ...,
                    power: Union[float, str] = ...) -> pd.DataFrame: ...
@overload
def proportionality(r: pd.DataFrame, leave_pair_out: bool = ...,
                    power: Union[float, str] = ...) -> pd.DataFrame: ...
@overload
def proportionality(r: npt.ArrayLike, leave_pair_out: bool = ...,  # type: ignore[misc]
                    power: Union[float, str] = ...) -> FloatArray: ...
def proportionality(r: Any, leave_pair_out: bool = True, power: Union[float, str] = 1.0) -> Any:
    """Coefficients of proportionality between the variables' profiles.

    For each pair of variables, the cosine of the angle between their rows
    of correlations, raised to ``power``.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric correlation or covariance matrix (a covariance matrix is
        taken as its correlations).
    leave_pair_out : bool, default True
        Leave each pair's own entries (both diagonals and the entry between
        them) out of its two profiles, so that the coefficient shows only how
        the two relate to the other variables. False uses whole rows.
    power : float, default 1.0
        A whole number of hundredths, not 0, e.g. 2 (squares), 0.5 (square
        roots, ``nan`` for negative coefficients) or -1 (reciprocals), or its
        decimal text (``"0.33"``). The library takes it as hundredths in
        single precision, so 0.33 is ``float32(0.33)``; a power off the 0.01
        grid raises rather than being rounded.

    Returns
    -------
    ndarray or DataFrame, shape (n, n)
        Symmetric, unit diagonal. Zero norms give infinities or ``nan``.

    Notes
    -----
    For variables ``k`` and ``l`` with rows ``a`` and ``b`` (the pair's own
    entries left out in the default mode),

    .. math:: c_{kl} = \\left(\\frac{\\sum_t a_t b_t}
              {\\sqrt{\\sum_t a_t^2 \\sum_t b_t^2}}\\right)^{p}

    The library rounds its working values to single precision: every factor
    and product of the sums, the two norms, their product and its square root
    (the sums themselves are double), and the power ``p``. The coefficients
    are therefore not the double-precision cosines; they are the same bits on
    every platform.

    With ``leave_pair_out`` and two variables, each profile is empty once the
    pair's own entries are left out, so the coefficient is ``nan``.
    """
    if not isinstance(leave_pair_out, (bool, np.bool_)):
        raise TypeError(f"leave_pair_out must be True or False, not "
                        f"{type(leave_pair_out).__name__} {leave_pair_out!r}")
    source = _convert.read(r, "r", {"input": "cor", "index_base": 0})
    run = source.input.run("prop", {"power": power, "whole": not leave_pair_out,
                                    "index_base": 0})
    values = run.array("matrix")
    assert values is not None
    return source.wrap(np.asfortranarray(values))
