"""Coefficients of proportionality between correlation profiles."""

from __future__ import annotations

import math
import numbers
from typing import TYPE_CHECKING, Any, overload

import numpy as np
import numpy.typing as npt

from . import _args, _lib
from ._types import FloatArray

if TYPE_CHECKING:
    import pandas as pd


@overload
def proportionality(r: pd.DataFrame, leave_pair_out: bool = ...,
                    power: float = ...) -> pd.DataFrame: ...
@overload
def proportionality(r: npt.ArrayLike, leave_pair_out: bool = ...,  # type: ignore[misc]
                    power: float = ...) -> FloatArray: ...
def proportionality(r: Any, leave_pair_out: bool = True, power: float = 1.0) -> Any:
    """Coefficients of proportionality between the variables' profiles.

    For each pair of variables, the cosine of the angle between their rows
    of correlations, raised to ``power``.

    Parameters
    ----------
    r : array_like or DataFrame, shape (n, n)
        Symmetric finite matrix.
    leave_pair_out : bool, default True
        Leave each pair's own entries (both diagonals and the entry between
        them) out of its two profiles, so that the coefficient shows only how
        the two relate to the other variables. False uses whole rows.
    power : float, default 1.0
        A whole number of hundredths, not 0, e.g. 2 (squares), 0.5 (square
        roots, ``nan`` for negative coefficients) or -1 (reciprocals). The
        library takes it as hundredths in single precision, so 0.33 is
        ``float32(0.33)``; a power off the 0.01 grid raises rather than
        being rounded.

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
    m = _args.matrix(r)
    if not isinstance(leave_pair_out, (bool, np.bool_)):
        raise TypeError(f"leave_pair_out must be True or False, not "
                        f"{type(leave_pair_out).__name__} {leave_pair_out!r}")
    ipow = _hundredths(power)
    values = m.values
    _lib.prop(values, 0 if leave_pair_out else 1, ipow)
    if leave_pair_out and m.n == 2:
        # Both profiles are empty once the pair's own entries are left out:
        # what the routine computes there is rounding remainders, not a
        # coefficient.
        values[0, 1] = values[1, 0] = np.nan
    return m.wrap(values)


def _hundredths(power: Any) -> int:
    if isinstance(power, (bool, np.bool_)) or not isinstance(power, numbers.Real):
        raise TypeError(f"power must be a real number, not {type(power).__name__} {power!r}")
    p = float(power)
    if not math.isfinite(p):
        raise ValueError(f"power = {p!r}; it must be finite")
    x = p * 100
    if abs(x) > _args.INT32_MAX:
        raise ValueError(f"power = {p!r} is outside the range the library takes "
                         f"(hundredths as a 32-bit integer)")
    k = round(x)
    # 0.29 * 100 is 28.999999999999996: representation error is accepted,
    # a true fraction of a hundredth is not.
    if not math.isclose(x, k, rel_tol=1e-12, abs_tol=1e-9):
        raise ValueError(f"power = {p!r} is not a whole number of hundredths; "
                         "give it to two decimals")
    if k == 0:
        raise ValueError("power = 0 would make every coefficient 1; the library "
                         "reads 0 hundredths as the power 1")
    if float(np.float32(k)) != k:
        raise ValueError(f"power = {p!r}: {k} hundredths is not exact in single "
                         "precision, as the library holds it")
    return int(k)
