"""``reliability``: the whole item analysis of item scores or of a matrix."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any, Optional, Union

import numpy as np

from . import _convert, _core, _result
from ._convert import GroupsArg, Item
from ._types import Data
from ._model import DEFAULT_NITER
from ._result import Reliability


def reliability(
    data: Data,
    groups: GroupsArg,
    *,
    reverse: Sequence[Item] = (),
    input: Optional[str] = None,
    missing: Optional[Sequence[float]] = None,
    na: Optional[Sequence[str]] = None,
    items: Optional[Union[str, Sequence[Item]]] = None,
    exclude: Optional[Union[str, Sequence[Item]]] = None,
    skip_rows: Optional[int] = None,
    recode: Optional[Mapping[str, float]] = None,
    long: Optional[Union[str, Sequence[str]]] = None,
    n: Optional[int] = None,
    niter: int = DEFAULT_NITER,
    threads: Optional[int] = None,
    correlation: Optional[str] = None,
    correct: Optional[float] = None,
    smooth: Optional[bool] = None,
    bootstrap: Optional[int] = None,
    seed: Optional[int] = None,
    level: Optional[float] = None,
) -> Reliability:
    """The item analysis of groups of items: reliabilities, item statistics and the model.

    Parameters
    ----------
    data : DataFrame, array_like or path
        Item scores, one row per respondent and one column per item, or a
        correlation or covariance matrix. A DataFrame is handed to the
        analysis core as it is, column by column with each column's kind
        (numbers, nullable dtypes, booleans, text, categoricals, datetimes;
        ``NaN``, ``None``, ``pd.NA`` and ``NaT`` missing), and a path (``str``
        or ``os.PathLike``) names a CSV file for the core's reader. Either
        is read by the rules of a CSV file: identifier, text, date,
        constant and unanswered columns in no group are left out with a
        note, and square data that say so are a matrix (``input`` settles
        it).
    groups : mapping of name to items, sequence of item sequences, or str
        The items of each group (scale). For a DataFrame an item is a column
        label, of any type (integers too, as with ``.loc``; never a
        position); for an array, a 0-based column position; for a file, a
        name or a 0-based position among the items read. ``"-label"``
        marks a reverse-keyed item. Text is the command's syntax
        (``"a=1-4,b=5-9"``, 1-based). Items in no group are left out of the
        model.
    reverse : sequence of items, optional
        Further reverse-keyed items (the way to give them as positions).
    input : {"auto", "scores", "cor"}, optional
        Whether the data hold item scores or a matrix; by default the core
        tells them apart as it does a file's.
    missing : sequence of numbers, optional
        Scores that stand for a missing answer (e.g. ``[-9, 99]``).
    na : sequence of str, optional
        The texts that are missing answers, in place of the core's list.
    items, exclude : sequence of items or str, optional
        The columns to read as items, whatever their content, or to leave out.
    skip_rows : int, optional
        Lines of a file to pass over before its header.
    recode : mapping of str to number, optional
        Scores for text answers and category labels (``{"Agree": 4,
        "Disagree": 2, ...}``; case and surrounding blanks are ignored).
    long : sequence of three column names, or "PERSON,ITEM,SCORE", optional
        Long form: the data hold one row per answer, in any order, and these
        are the columns of the person, the item and the score; an absent
        row is a missing answer. Persons come in the order of their
        identifiers, items in the order of their names (``"q2"`` before
        ``"q10"``) or as ``items`` names them.
    n : int, optional
        The respondents behind a correlation or covariance matrix.
    niter : int, default 10
        Communality iterations, 0 or more (up to the core's cap). With 0 the
        diagonal stays as given and omega is computed without iterating.
    threads : int, optional
        Threads for the pairwise correlations; default all cores. The
        results are the same bits for any number.
    correlation : {"pearson", "polychoric", "tetrachoric"}, optional
        How item scores are correlated: Pearson's correlations by default;
        polychoric (ordinal items of 2 to 10 categories) or tetrachoric
        (items of two) for ordinal alpha and omega. Every figure then comes
        from that matrix: there is no raw alpha, nor any figure of the raw
        scores.
    correct : float, optional
        With ``correlation``: added to each empty cell of a pair's table,
        0 to 1 (default 0, none; psych's ``correct``).
    smooth : bool, optional
        With ``correlation``: a matrix that is not positive definite is
        replaced by the nearest one (the eigenvalue fix).
    bootstrap : int, optional
        Resamples of the respondents (item scores only) for an interval of
        each group's ``alpha``, ``raw_alpha``, ``omega_total``, ``omega``,
        ``g6``, ``lambda2`` and ``average_r`` (BCa, with the percentile
        interval beside it), in ``intervals``. Without it, alpha has
        Feldt's 95 % interval.
    seed : int, optional
        The resamples' seed, 0 to 2**64 - 1 (the core's default 1): the
        same seed gives the same bits at any thread count and on every
        platform; another seed other resamples.
    level : float, optional
        The bootstrap intervals' level, between 0 and 1 (default 0.95).

    Returns
    -------
    Reliability
        ``groups`` and ``items`` tables, the ``intervals``, loadings,
        communalities, both composite tables, residuals, the chained order
        and the warnings.

    Warns
    -----
    VorlanWarning
        For each result that looks wrong (the same objects as
        ``Reliability.warnings``).

    Raises
    ------
    TypeError, ValueError, OSError
        For anything the analysis cannot take, naming the argument and the
        entry (the core's message, its ``status``, ``argument``, ``item`` and
        ``column`` as attributes); OSError for a file that cannot be read.

    Notes
    -----
    For a group of :math:`k` items with mean inter-item correlation
    :math:`\\bar r`, the standardised alpha is

    .. math:: \\alpha = \\frac{k \\bar r}{1 + (k - 1) \\bar r},

    and, from the items' covariances, raw alpha is

    .. math:: \\alpha_{raw} = \\frac{k}{k - 1}
              \\left(1 - \\frac{\\sum_i \\sigma_i^2}{\\sigma^2_{total}}\\right).

    Omega is :math:`(\\sum_i \\lambda_i)^2 / \\sigma^2_{total}` from the
    loadings :math:`\\lambda_i` of the items on their group's composite once
    the communalities have been iterated. The model's routines round working
    values to single precision at fixed points (alpha, for one, is always
    exactly a float32): the figures are the same bits on every platform, and
    agree with a double-precision computation to about seven digits.
    """
    pd = _convert.pandas()
    naming = _convert.Naming.of(data)
    g = _convert.groups(naming, groups)
    options = _convert.run_options(naming, g, reverse, niter=niter, threads=threads,
                                   bootstrap=bootstrap, seed=seed, level=level)
    reading = intake(data, input=input, missing=missing, na=na, items=items, exclude=exclude,
                     skip_rows=skip_rows, recode=recode, long=long, n=n, threads=threads,
                     correlation=correlation, correct=correct, smooth=smooth)
    if naming.kind == "file":
        # A file too large to keep has its scale scores formed as it is read.
        reading.update({k: options[k] for k in ("groups", "reverse") if k in options})
    source = _convert.read(data, "data", reading)
    if source.input.json().get("kind") == "scores":
        options["scores"] = True
    # The scale scores' rows are the data's own, but for the long form (one
    # row per answer), whose respondents are numbered.
    rows = data if long is None else None
    return _build(pd, source.input.run("report", options), source, g, niter, rows)


def intake(data: Any, *, items: Any = None, exclude: Any = None, recode: Any = None,
           **options: Any) -> dict[str, Any]:
    """The reading options as the core takes them: the columns of ``items``
    and ``exclude`` named as the groups name them, the rest as given."""
    naming = _convert.Naming.of(data)

    def columns(values: Any, where: str) -> Any:
        if values is None or isinstance(values, str):
            return values
        return _convert.refs(naming, values, where)

    return {**options, "items": columns(items, "items"), "exclude": columns(exclude, "exclude"),
            "recode": dict(recode) if isinstance(recode, Mapping) else recode, "index_base": 0}


# The columns of the groups and items tables: the core's array, the column.
# Arrays a core does not have (no scores, no item analysis) are left out.
_GROUP_COLUMNS = [("alpha", "alpha"), ("raw_alpha", "raw_alpha"), ("omega", "omega"),
                  ("g6", "g6"), ("average_r", "average_r"), ("median_r", "median_r"),
                  ("signal_noise", "signal_noise"), ("alpha_se", "alpha_se"),
                  ("group_n", "n"), ("group_mean", "mean"), ("group_sd", "sd"),
                  ("lambda2", "lambda2"), ("var_r", "var_r"), ("omega_total", "omega_total"),
                  ("coefficient_h", "coefficient_h")]
# The one-factor model's fit, the columns of the core's array "fit".
_FIT_COLUMNS = ["chisq", "df", "cfi", "rmsea", "srmr"]
# The coefficients of the arrays "intervals" and "intervals_percentile"
# (two columns each, lower and upper) and "interval_methods" (one each), in
# the core's order, and the methods' codes: 0 none, 1 Feldt, 2 BCa, 3
# percentile.
_INTERVAL_COEFFICIENTS = ("alpha", "raw_alpha", "omega_total", "omega", "g6", "lambda2",
                          "average_r")
_INTERVAL_METHODS = {1: "feldt", 2: "bca", 3: "percentile"}
_INTERVAL_COLUMNS = ["group", "coefficient", "estimate", "lower", "upper", "method", "level",
                     "percentile_lower", "percentile_upper", "resamples"]
# Per grouped item, in group order.
_ITEM_COLUMNS = [("communality", "communality"), ("raw_r", "raw_r"), ("std_r", "std_r"),
                 ("r_drop", "r_drop"), ("alpha_if_deleted", "alpha_if_deleted"),
                 ("std_alpha_if_deleted", "std_alpha_if_deleted")] + [(name, name) for name in (
                     "r_cor", "g6_if_deleted", "average_r_if_deleted", "signal_noise_if_deleted",
                     "alpha_se_if_deleted", "var_r_if_deleted", "median_r_if_deleted", "lambda2_if_deleted",
                     "omega_total_if_deleted", "loading_1f", "unique_1f")]
# Per input item (item scores only).
_SCORE_COLUMNS = [("item_n", "n"), ("item_missing", "missing"), ("item_mean", "mean"),
                  ("item_sd", "sd"), ("item_min", "min"), ("item_max", "max")]



def _counts(pd: Any, v: Any) -> Any:
    """Counts as pandas' nullable integers: NaN (none known) becomes <NA>."""
    with np.errstate(invalid="ignore"):  # pandas casts NaN's bits before masking them
        return pd.array(v, dtype="Float64").astype("Int64")


def _intervals(pd: Any, run: _core.Result, keys: Sequence[Any], groups: Any) -> Any:
    """One row per interval the core gives (per group, in its order of the
    coefficients): the coefficient's figure, the interval's ends, method
    and level, and for the bootstrap's the percentile interval and the
    resamples it was formed from."""
    ends, methods = run.array("intervals"), run.array("interval_methods")
    percentile = run.array("intervals_percentile")
    rows: list[list[Any]] = []
    if ends is not None and methods is not None and percentile is not None:
        # The bootstrap's level and resamples are the report's (its JSON,
        # made only when the bootstrap ran: it needs the data's scores kept).
        drawn = (run.json()["groups"] if (methods > 1).any() else None)
        for g, key in enumerate(keys):
            for c, name in enumerate(_INTERVAL_COEFFICIENTS):
                method = _INTERVAL_METHODS.get(int(methods[g, c]))
                if method is None:
                    continue
                estimate = groups[name].iloc[g] if name in groups.columns else np.nan
                if method == "feldt":
                    # alpha_ci: Feldt's 95 % interval of the alpha it is of.
                    rows.append([key, name, estimate, ends[g, 2 * c], ends[g, 2 * c + 1], method,
                                 0.95, np.nan, np.nan, None])
                    continue
                it = drawn[g]["intervals"][name] if drawn is not None else {}
                rows.append([key, name, estimate, ends[g, 2 * c], ends[g, 2 * c + 1], method,
                             it.get("level", np.nan), percentile[g, 2 * c],
                             percentile[g, 2 * c + 1], it.get("resamples")])
    out = pd.DataFrame(rows, columns=_INTERVAL_COLUMNS)
    for column in ("estimate", "lower", "upper", "level", "percentile_lower", "percentile_upper"):
        out[column] = out[column].astype(np.float64)
    out["resamples"] = pd.array(out["resamples"].tolist(), dtype="Int64")
    return out


def _build(pd: Any, run: _core.Result, source: _convert.Source, g: _convert.Groups,
           niter: int, data: Any = None) -> Reliability:
    """The result from the core's named arrays (its JSON is read only by
    ``to_json`` and ``notes``, or for groups given as text): groups and
    items in the core's order, the group order given and each group's
    items as listed."""
    labels = source.items
    keys = _result.group_keys(run, g)
    group_index = _result.index(pd, keys, "group")

    def vector(name: str) -> Any:
        a = run.array(name)
        return None if a is None else a[:, 0]

    model = vector("model_items").astype(np.intp)
    model_groups = vector("model_groups").astype(np.intp)
    item_index = _result.index(pd, [labels[p] for p in model], "item")

    groups = pd.DataFrame({"size": vector("size").astype(np.int64)}, index=group_index)
    for array, column in _GROUP_COLUMNS:
        v = vector(array)
        if v is not None:
            groups[column] = _counts(pd, v) if column == "n" else v
        if array == "alpha_se" and (ci := run.array("alpha_ci")) is not None:
            groups["alpha_ci_lower"], groups["alpha_ci_upper"] = ci[:, 0], ci[:, 1]
    if (fit := run.array("fit")) is not None:
        for j, column in enumerate(_FIT_COLUMNS):
            groups[column] = fit[:, j]

    loadings = run.array("loadings")
    items = pd.DataFrame({"group": [keys[k] for k in model_groups],
                          "reversed": vector("reversed") != 0}, index=item_index)
    if loadings is not None:
        items["loading"] = loadings[np.arange(len(model)), model_groups]
    for array, column in _ITEM_COLUMNS:
        v = vector(array)
        if v is not None:
            items[column] = v
    for array, column in _SCORE_COLUMNS:
        v = vector(array)
        if v is not None and len(v) == len(labels):
            items[column] = _counts(pd, v[model]) if column in ("n", "missing") else v[model]

    left = source.left_out()
    left_out = pd.DataFrame({"reason": [r for _, r, _ in left], "why": [w for _, _, w in left]},
                            index=_result.index(pd, [c for c, _, _ in left], "column"))
    order = vector("order")
    person = run.array("scores")
    scores = None
    if person is not None:
        rows = (data.index if data is not None and source.naming.kind == "frame"
                and len(data.index) == person.shape[0] else pd.RangeIndex(person.shape[0]))
        scores = pd.DataFrame(person, index=rows, columns=group_index)
    return Reliability(
        groups=groups, items=items, intervals=_intervals(pd, run, keys, groups),
        loadings=_result.frame(pd, loadings, item_index, group_index),
        communalities=pd.Series(items["communality"].to_numpy(), index=item_index,
                                name="communality") if "communality" in items else None,
        composites=_result.frame(pd, run.array("composites"), group_index, group_index),
        composites_observed=_result.frame(pd, run.array("composites_observed"), group_index,
                                          group_index),
        residuals=_result.frame(pd, run.array("residuals"), item_index, item_index),
        order=[] if order is None else [labels[int(p)] for p in order],
        scores=scores, items_read=list(labels), left_out=left_out,
        warnings=tuple(_result.found_warnings(run, source, keys,
                                              text_groups=isinstance(g.option, str))),
        niter=niter,
        _result=run)
