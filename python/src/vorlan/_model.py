"""The multiple-group measurement model: composites, alpha, omega, residuals."""

from __future__ import annotations

import html
from collections.abc import Hashable, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Optional, Union

import numpy as np

from . import _convert, _core, _result
from ._convert import GroupsArg, Item
from ._result import CopiesOut, VorlanWarning
from ._types import Data, FloatArray, IntArray

if TYPE_CHECKING:
    import pandas as pd

Vector = Union[FloatArray, "pd.Series"]
Table = Union[FloatArray, "pd.DataFrame"]

#: Communality iterations unless the caller asks otherwise (see ``mimm``).
DEFAULT_NITER = 10


@dataclass(frozen=True, eq=False, repr=False)
class Model(CopiesOut):
    """The fitted multiple-group model, mapped back to the caller's items.

    For an array ``r`` every field is a numpy array; for a DataFrame ``r``
    the matrices are DataFrames and the vectors Series, labelled with the
    item labels and group names. Items are the grouped items, in the order
    of ``r`` (``item_names``); items in no group are not in the model.

    Where groups share items the core leaves the model out, with a note:
    ``loadings``, ``composites``, ``composites_observed``,
    ``communalities`` and ``residuals`` are then None, ``omega`` NaN.

    Attributes
    ----------
    alpha : ndarray or Series, shape (groups,)
        Standardised alpha of each group (NaN for a group of one item).
    raw_alpha : ndarray or Series, shape (groups,)
        Alpha from the covariances, for a covariance matrix; ``nan`` for a
        correlation matrix and for a group of one item.
    omega : ndarray or Series, shape (groups,)
        Omega of each group (NaN for a group of one item).
    size : ndarray or Series of int, shape (groups,)
        Number of items in each group.
    loadings : ndarray or DataFrame, shape (items, groups)
        Each item's correlation with each composite (its covariance with the
        composite over the composite's standard deviation). A reverse-keyed
        item's loadings are those of the reflected item.
    composites : ndarray or DataFrame, shape (groups, groups)
        The model's composite correlations after the iterations, each
        composite's variance taken from its items' communalities in place of
        their unit diagonal (the diagonal 1 to single precision).
    composites_observed : ndarray or DataFrame, shape (groups, groups)
        Correlations of the unit-weighted sums of each group's items (the
        model without iterations).
    communalities : ndarray or Series, shape (items,)
        Each item's diagonal entry after the iterations: its last communality
        if its group was iterated, its input diagonal otherwise.
    residuals : ndarray or DataFrame, shape (items, items)
        Item correlations minus those the model implies, zero diagonal
        (reverse-keyed items reflected).
    group_names : tuple
        The groups' keys for a mapping, else their positions 0, 1, ...
    item_names : tuple
        The grouped items: labels of a DataFrame, else 0-based positions.
    reflected : tuple
        The names (as in ``item_names``) of the reverse-keyed items.
    niter : int
        The number of communality iterations run.
    warnings : tuple of VorlanWarning
        The warnings of the analysis, also issued when it ran.
    """

    _copied = frozenset({"alpha", "raw_alpha", "omega", "size", "loadings", "composites",
                         "composites_observed", "communalities", "residuals"})

    alpha: Vector
    raw_alpha: Vector
    omega: Vector
    size: Union[IntArray, pd.Series]
    loadings: Optional[Table]
    composites: Optional[Table]
    composites_observed: Optional[Table]
    communalities: Optional[Vector]
    residuals: Optional[Table]
    group_names: tuple[Hashable, ...]
    item_names: tuple[Hashable, ...]
    reflected: tuple[Hashable, ...]
    niter: int
    warnings: tuple[VorlanWarning, ...] = ()

    def _rows(self) -> list[tuple[str, int, float, float]]:
        a, o, s = (np.asarray(x) for x in (self.alpha, self.omega, self.size))
        return [(str(g), int(s[k]), float(a[k]), float(o[k]))
                for k, g in enumerate(self.group_names)]

    @staticmethod
    def _figure(x: float) -> str:
        return "-" if np.isnan(x) else f"{x:.3f}"

    def __repr__(self) -> str:
        rows = self._rows()
        width = max([5] + [len(g) for g, *_ in rows])
        head = (f"Model: {len(self.item_names)} items in {len(rows)} groups, "
                f"niter={self.niter}")
        if self.reflected:
            head += f", reflected: {', '.join(map(str, self.reflected))}"
        lines = [head, f"{'group':<{width}}  size   alpha   omega"]
        for g, s, a, o in rows:
            lines.append(f"{g:<{width}}  {s:4d}  {self._figure(a):>6}  {self._figure(o):>6}")
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        cells = "".join(
            f"<tr><td>{html.escape(g)}</td><td>{s}</td><td>{self._figure(a)}</td>"
            f"<td>{self._figure(o)}</td></tr>"
            for g, s, a, o in self._rows()
        )
        caption = html.escape(self.__repr__().splitlines()[0])
        return (f"<table><caption>{caption}</caption><thead><tr><th>group</th><th>size</th>"
                f"<th>alpha</th><th>omega</th></tr></thead><tbody>{cells}</tbody></table>")


def mimm(r: Data, groups: GroupsArg, niter: int = DEFAULT_NITER, *,
         reverse: Sequence[Item] = (), input: str = "cor") -> Model:
    """Fit the multiple-group model of item groups to a correlation matrix.

    Each group's items are summed with unit weights into a composite; the
    result holds each group's alpha and omega, the item-composite loadings,
    the composite correlations, the items' communalities and the residual
    correlations.

    Parameters
    ----------
    r : array_like or DataFrame, shape (items, items)
        Symmetric correlation or covariance matrix, finite, with a positive
        diagonal. Mirrored entries may differ by rounding only (ten digits)
        and each pair is replaced by its mean; a covariance matrix is turned
        into correlations first (``raw_alpha`` comes from the covariances).
    groups : sequence of sequences, or mapping of name to sequence
        The items of each group: 0-based item indices for an array, labels
        (of any type, integers included, never positions) for a DataFrame.
        The groups need not be runs of consecutive items; groups that share
        items leave the model out (see ``Model``). Items in no group are
        left out of the model.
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
        than 1e-4). With 0 the diagonal stays as given and omega is
        computed from it; at most 100000.
    reverse : sequence, optional
        Further reverse-keyed items, as indices or labels; the way to give
        them with 0-based indices.

    Returns
    -------
    Model
        Every result for the grouped items in the order of ``r``, the groups
        in the caller's order.

    Raises
    ------
    TypeError, ValueError
        For anything the analysis cannot take, naming the argument and the
        entry (a label for a DataFrame, a 0-based position for an array).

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

    The analysis core arranges the grouped items so that each group is one
    run, in the order given, and runs the library's routines on that
    arranged matrix: the results are the same bits as calling them directly
    on it.
    """
    naming = _convert.Naming.of(r)
    g = _convert.groups(naming, groups)
    options = _convert.run_options(naming, g, reverse, niter=niter)
    source = _convert.read(r, "r", {"input": input, "index_base": 0})
    return model(source.input.run("report", options), source, g, niter)


def _vector(run: _core.Result, name: str) -> FloatArray:
    a = run.array(name)
    assert a is not None, name
    return a[:, 0]


def model(run: _core.Result, source: _convert.Source, g: _convert.Groups, niter: int) -> Model:
    """The Model of a report run: the core's arrays, grouped items in input order.

    The model's own figures (loadings, composites, communalities,
    residuals) are None where the core leaves the model out.
    """
    keys = tuple(_result.group_keys(run, g))
    where = _vector(run, "model_items").astype(np.intp)
    back = np.argsort(where, kind="stable")  # group order -> input order
    item_names = tuple(source.items[p] for p in where[back])
    reversed_ = _vector(run, "reversed")[back] != 0

    def table(name: str, rows: Any = None, both: bool = False) -> Optional[FloatArray]:
        # take() copies out of the core's memory, rows (then columns).
        view = run.array(name, copy=False)
        if view is None:
            return None
        if rows is None or np.array_equal(rows, np.arange(len(rows))):
            return view.copy()
        out: FloatArray = view.take(rows, axis=0)
        return out.take(rows, axis=1) if both else out

    communality = table("communality", back)
    out: dict[str, Any] = dict(
        alpha=_vector(run, "alpha"), raw_alpha=_vector(run, "raw_alpha"),
        omega=_vector(run, "omega"), size=_vector(run, "size").astype(np.int64),
        loadings=table("loadings", back), composites=table("composites"),
        composites_observed=table("composites_observed"),
        communalities=None if communality is None else communality[:, 0],
        residuals=table("residuals", back, both=True),
    )
    if source.labelled:
        out = _label(out, keys, item_names)
    return Model(**out, group_names=keys, item_names=item_names,
                 reflected=tuple(n for n, rev in zip(item_names, reversed_) if rev), niter=niter,
                 warnings=tuple(_result.found_warnings(run, source, keys,
                                                       text_groups=isinstance(g.option, str))))


def _label(result: dict[str, Any], names: tuple[Hashable, ...],
           item_names: tuple[Hashable, ...]) -> dict[str, Any]:
    import pandas as pd  # the caller passed a DataFrame, so pandas is there

    groups = pd.Index(names, tupleize_cols=False)
    items = pd.Index(item_names, tupleize_cols=False)
    out: dict[str, Any] = {}
    for key, value in result.items():
        if value is None:
            out[key] = None
        elif key in ("composites", "composites_observed"):
            out[key] = pd.DataFrame(value, index=groups, columns=groups)
        elif key == "loadings":
            out[key] = pd.DataFrame(value, index=items, columns=groups)
        elif key == "residuals":
            out[key] = pd.DataFrame(value, index=items, columns=items)
        elif key == "communalities":
            out[key] = pd.Series(value, index=items, name="communality")
        else:
            out[key] = pd.Series(value, index=groups, name=key)
    return out
