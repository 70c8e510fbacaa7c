"""The multiple-group measurement model: composites, alpha, omega, residuals."""

from __future__ import annotations

import html
from collections.abc import Hashable, Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Optional, Union

import numpy as np

from . import _args, _lib
from ._types import ArrayOrFrame, FloatArray

if TYPE_CHECKING:
    import pandas as pd

Vector = Union[FloatArray, "pd.Series"]
Table = Union[FloatArray, "pd.DataFrame"]

#: Communality iterations unless the caller asks otherwise (see ``mimm``).
DEFAULT_NITER = 10


@dataclass(frozen=True, eq=False, repr=False)
class Model:
    """The fitted multiple-group model, mapped back to the caller's items.

    For an array ``r`` every field is a numpy array; for a DataFrame ``r``
    the matrices are DataFrames and the vectors Series, labelled with the
    item labels and group names.

    Attributes
    ----------
    alpha : ndarray or Series, shape (groups,)
        Alpha of each group (1 for a group of one item).
    omega : ndarray or Series, shape (groups,)
        Omega of each group; ``nan`` when ``niter`` is 0.
    size : ndarray or Series of int, shape (groups,)
        Number of items in each group.
    loadings : ndarray or DataFrame, shape (items, groups)
        Each item's covariance with each composite divided by the
        composite's standard deviation. A reverse-keyed item's loadings are
        those of the reflected item.
    composites : ndarray or DataFrame, shape (groups, groups)
        Correlations between the composites (diagonal close to, not forced
        to, 1).
    communalities : ndarray or Series, shape (items,)
        Each item's diagonal entry after the iterations: its last communality
        if its group was iterated, its input diagonal otherwise.
    residuals : ndarray or DataFrame, shape (items, items), or None
        Item correlations minus those the model implies, zero diagonal
        (reverse-keyed items reflected); ``None`` when some item is in no
        group.
    matrix : ndarray or DataFrame, shape (items + groups, items + groups)
        The extended matrix as the model routine leaves it, before the
        residuals replace its item block: the items in the caller's order
        (reverse-keyed ones reflected), then one composite per group in
        group order.
    group_names : tuple
        The groups' keys for a mapping, else their positions 0, 1, ...
    item_names : tuple
        The item labels of a DataFrame, else their positions 0, 1, ...
    reflected : tuple
        The names (as in ``item_names``) of the reverse-keyed items.
    niter : int
        The number of communality iterations run.
    """

    alpha: Vector
    omega: Vector
    size: Union[np.ndarray[Any, np.dtype[np.int64]], pd.Series]
    loadings: Table
    composites: Table
    communalities: Vector
    residuals: Optional[Table]
    matrix: Table
    group_names: tuple[Hashable, ...]
    item_names: tuple[Hashable, ...]
    reflected: tuple[Hashable, ...]
    niter: int

    def _rows(self) -> list[tuple[str, int, float, float]]:
        a, o, s = (np.asarray(x) for x in (self.alpha, self.omega, self.size))
        return [(str(g), int(s[k]), float(a[k]), float(o[k]))
                for k, g in enumerate(self.group_names)]

    def __repr__(self) -> str:
        rows = self._rows()
        width = max([5] + [len(g) for g, *_ in rows])
        head = (f"Model: {len(self.item_names)} items in {len(rows)} groups, "
                f"niter={self.niter}")
        if self.reflected:
            head += f", reflected: {', '.join(map(str, self.reflected))}"
        lines = [head, f"{'group':<{width}}  size   alpha   omega"]
        for g, s, a, o in rows:
            lines.append(f"{g:<{width}}  {s:4d}  {a:6.3f}  {o:6.3f}")
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        cells = "".join(
            f"<tr><td>{html.escape(g)}</td><td>{s}</td><td>{a:.3f}</td><td>{o:.3f}</td></tr>"
            for g, s, a, o in self._rows()
        )
        caption = html.escape(self.__repr__().splitlines()[0])
        return (f"<table><caption>{caption}</caption><thead><tr><th>group</th><th>size</th>"
                f"<th>alpha</th><th>omega</th></tr></thead><tbody>{cells}</tbody></table>")


GroupsArg = Union[Sequence[Sequence[Union[int, str]]], Mapping[Hashable, Sequence[Union[int, str]]]]


def mimm(r: ArrayOrFrame, groups: GroupsArg, niter: int = DEFAULT_NITER, *,
         reverse: Sequence[Union[int, str]] = ()) -> Model:
    """Fit the multiple-group model of item groups to a correlation matrix.

    Each group's items are summed with unit weights into a composite; the
    result holds each group's alpha and omega, the item-composite loadings,
    the composite correlations, the items' communalities and the residual
    correlations.

    Parameters
    ----------
    r : array_like or DataFrame, shape (items, items)
        Symmetric correlation (or covariance) matrix, finite, with 1 or a
        starting communality on the diagonal. Mirrored entries may differ
        by rounding only; the upper triangle is used.
    groups : sequence of sequences, or mapping of name to sequence
        The items of each group: 0-based item indices or, when ``r`` is a
        DataFrame, its labels. The groups need not be runs of consecutive
        items, but no item may be in two groups and no group may be empty.
        A label written with a leading ``-`` (``"-Flags"``, unless that is
        itself a label of ``r``) is a reverse-keyed item: it is reflected
        before the model is fitted, so that it loads positively when it fits
        its scale.
    niter : int, default 10
        Number of communality iterations, 0 or more. Each replaces an
        item's diagonal entry by its squared covariance with its group's
        composite over the composite's variance, and rebuilds the composite, so that the composites and omega rest on
        the items' common variance rather than their total variance. Ten
        passes settle the omegas of the bundled 24 ability tests to four
        decimals (5 and 10 passes differ by up to 4e-4, 10 and 25 by less
        than 1e-4). With 0 the diagonal stays as given and there is no omega:
        ``omega`` is ``nan`` then.
    reverse : sequence, optional
        Further reverse-keyed items, as indices or labels; the way to give
        them with 0-based indices.

    Returns
    -------
    Model
        Every result mapped back to the caller's items, in the caller's
        group order.

    Raises
    ------
    TypeError, ValueError
        For any malformed argument, naming it and the offending entry.

    Notes
    -----
    For group :math:`g` of :math:`k` items with composite
    :math:`C_g = \\sum_{i \\in g} x_i` (reverse-keyed items reflected) and
    :math:`\\bar r_g`, the mean of its off-diagonal entries:

    .. math::

        \\alpha_g = \\frac{k \\bar r_g}{1 + (k - 1) \\bar r_g}, \\qquad
        \\lambda_{ig} = \\frac{\\sum_{j \\in g} r_{ij}}{\\sqrt{\\sum_{j, l \\in g} r_{jl}}}, \\qquad
        \\omega_g = \\frac{(\\sum_{i \\in g} \\lambda_{ig})^2}
                         {(\\sum_{i \\in g} \\lambda_{ig})^2 + \\sum_{i \\in g} (1 - \\lambda_{ig}^2)}

    where :math:`\\lambda_{ig}` is item :math:`i`'s loading on composite
    :math:`g` (its covariance with the composite over the composite's
    standard deviation) and the diagonal holds the communalities after the
    iterations; a communality iteration sets :math:`r_{ii} = \\lambda_{ig}^2`
    for the items of each group whose alpha is positive. The composite
    correlations are :math:`\\mathrm{cov}(C_g, C_h) / (\\sigma_g \\sigma_h)`.

    The library rounds working values to single precision at fixed points:
    alpha and omega are exactly float32 values, and the composite standard
    deviations and the sums behind alpha are rounded too. The results are
    the same bits on every platform and agree with a double-precision
    computation to about seven significant digits.

    The items are arranged so that each group is one run, in the order
    given, followed by the items in no group; the library's routines run on
    that arranged matrix, and the results are the same bits as calling them
    directly on it.
    """
    m = _args.matrix(r)
    niter = _args.integer(niter, "niter")
    names, members = _groups(groups, m)
    flips = _reverse(reverse, m, members)

    grouped = [p for ps in members for p, _ in ps]
    flips |= {p for ps in members for p, rev in ps if rev}
    in_group = set(grouped)
    order = np.array(grouped + [p for p in range(m.n) if p not in in_group], dtype=np.intp)
    ni, nf = m.n, len(members)
    if ni + nf > _args.INT32_MAX:
        raise ValueError(f"r has {ni} items and groups has {nf} groups, too many for "
                         "the library to index")

    # The extended matrix: the arranged items, reverse-keyed ones reflected
    # (sign flips are exact; a diagonal entry is flipped twice), then one
    # row and column per composite, which the routine fills.
    ext = np.zeros((ni + nf, ni + nf), order="F")
    items = m.values[np.ix_(order, order)]
    sign = np.where(np.isin(order, list(flips)), -1.0, 1.0)
    if flips:
        items *= sign[:, None]
        items *= sign[None, :]
    ext[:ni, :ni] = items
    sizes = np.array([len(ps) for ps in members], dtype=np.int64)
    last = np.cumsum(sizes)
    ind = np.concatenate([last - sizes + 1, last]).astype(np.int32)

    alpha, omega = _lib.mimm(ext, ind, ni, niter)
    if niter == 0:
        omega[:] = np.nan  # the routine's placeholder, not an omega

    residuals = None
    if len(grouped) == ni:
        res = np.array(ext, order="F", copy=True)
        _lib.resid(res, ind, ni)
        residuals = res[:ni, :ni]

    back = np.argsort(order)  # caller's item i sits at arranged position back[i]
    full = np.concatenate([back, np.arange(ni, ni + nf)])
    loadings = ext[:ni, ni:][back]
    item_names = m.labels if m.labels is not None else tuple(range(ni))
    result = dict(
        alpha=alpha, omega=omega, size=sizes,
        loadings=np.ascontiguousarray(loadings),
        composites=np.array(ext[ni:, ni:]),
        communalities=np.diagonal(ext)[:ni][back].copy(),
        residuals=None if residuals is None else residuals[np.ix_(back, back)],
        matrix=ext[np.ix_(full, full)],
    )
    if m.frame is not None:
        result = _label(result, m, names, item_names)
    return Model(**result, group_names=names, item_names=item_names,
                 reflected=tuple(item_names[p] for p in sorted(flips)), niter=niter)


def _groups(groups: Any, m: _args.Matrix
            ) -> tuple[tuple[Hashable, ...], list[list[tuple[int, bool]]]]:
    if isinstance(groups, Mapping):
        names = tuple(groups.keys())
        entries = [(f"groups[{k!r}]", groups[k]) for k in names]
    elif isinstance(groups, (str, bytes)) or not _args._is_sequence(groups):
        raise TypeError(f"groups must be a sequence of item sequences or a mapping of name "
                        f"to items, not {type(groups).__name__}")
    else:
        names = tuple(range(len(groups)))
        entries = [(f"groups[{k}]", g) for k, g in enumerate(groups)]
    if not entries:
        raise ValueError("groups is empty; give at least one group of items")
    owner: dict[int, str] = {}
    members = []
    for name, g in entries:
        ps = _args.items(g, name, m, allow_reverse=True)
        if not ps:
            raise ValueError(f"{name} is empty; every group needs at least one item")
        for p, _ in ps:
            if p in owner:
                where = "twice" if owner[p] == name else f"and {owner[p]} too"
                raise ValueError(f"{name} holds item {_name(m, p)} {where}; "
                                 "an item belongs to one group at most")
            owner[p] = name
        members.append(ps)
    return names, members


def _reverse(reverse: Any, m: _args.Matrix, members: list[list[tuple[int, bool]]]) -> set[int]:
    ps = [p for p, _ in _args.items(reverse, "reverse", m)]
    written = {p for g in members for p, rev in g if rev}
    seen: set[int] = set()
    for k, p in enumerate(ps):
        if p in seen or p in written:
            raise ValueError(f"reverse[{k}] names item {_name(m, p)}, which is already "
                             "reverse-keyed; reflecting it twice would undo it")
        seen.add(p)
    return seen


def _name(m: _args.Matrix, p: int) -> str:
    return repr(m.labels[p]) if m.labels is not None else str(p)


def _label(result: dict[str, Any], m: _args.Matrix, names: tuple[Hashable, ...],
           item_names: tuple[Hashable, ...]) -> dict[str, Any]:
    import pandas as pd  # the caller passed a DataFrame, so pandas is there

    groups = pd.Index(names, tupleize_cols=False)
    items = m.frame.columns
    both = pd.Index(list(item_names) + list(names), tupleize_cols=False)
    out = {
        "alpha": pd.Series(result["alpha"], index=groups, name="alpha"),
        "omega": pd.Series(result["omega"], index=groups, name="omega"),
        "size": pd.Series(result["size"], index=groups, name="size"),
        "loadings": pd.DataFrame(result["loadings"], index=items, columns=groups),
        "composites": pd.DataFrame(result["composites"], index=groups, columns=groups),
        "communalities": pd.Series(result["communalities"], index=items, name="communality"),
        "residuals": None if result["residuals"] is None
        else pd.DataFrame(result["residuals"], index=items, columns=items),
        "matrix": pd.DataFrame(result["matrix"], index=both, columns=both),
    }
    return out
