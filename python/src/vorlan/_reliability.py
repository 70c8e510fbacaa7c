"""``reliability``: the whole item analysis of item scores or of a matrix."""

from __future__ import annotations

import io
import numbers
import warnings
from collections.abc import Hashable, Mapping, Sequence
from typing import Any, Optional

import numpy as np

from . import _convert, _core, _result
from ._convert import GroupsArg, Item
from ._types import ArrayOrFrame
from ._model import DEFAULT_NITER
from ._result import Reliability, VorlanWarning


def _is_matrix(data: Any, n: Optional[int]) -> bool:
    """Whether DATA is a correlation or covariance matrix rather than scores.

    As the core tells a CSV file's matrix from its scores: square, and saying
    so by its labels (a DataFrame whose row labels are its column labels, as
    ``DataFrame.corr()`` makes it), by a unit diagonal, or by symmetry; or
    any data when ``n``, the respondents behind a matrix, is given.
    """
    if n is not None:
        return True
    frame = _convert.is_frame(data)
    shape = getattr(data, "shape", None)
    if shape is not None and (len(shape) != 2 or shape[0] != shape[1]):
        return False  # most scores: not square, and not converted here
    if frame and list(data.index) == list(data.columns):
        return True
    try:
        a = np.asarray(data.to_numpy(dtype=np.float64, na_value=np.nan) if frame else data,
                       dtype=np.float64)
    except (TypeError, ValueError):
        return False
    if a.ndim != 2 or a.shape[0] != a.shape[1] or a.shape[0] == 0:
        return False
    unit = bool(np.all(np.abs(np.diagonal(a) - 1.0) <= 1e-12))
    return unit or bool(np.allclose(a, a.T, rtol=1e-10, atol=0.0))


def reliability(
    data: ArrayOrFrame,
    groups: GroupsArg,
    *,
    reverse: Sequence[Item] = (),
    missing: Optional[Sequence[float]] = None,
    n: Optional[int] = None,
    niter: int = DEFAULT_NITER,
    threads: Optional[int] = None,
    recode: Optional[Mapping[str, float]] = None,
) -> Reliability:
    """The item analysis of groups of items: reliabilities, item statistics and the model.

    Parameters
    ----------
    data : DataFrame or array_like
        Item scores, one row per respondent and one column per item: a
        DataFrame (numeric columns, nullable dtypes such as ``Int64`` and
        ``Float64`` included; ``NaN``, ``None`` and ``pd.NA`` are missing
        scores) or a 2-D array (``NaN`` missing). Or a correlation or
        covariance matrix: square, and a DataFrame whose row labels are its
        column labels (as ``DataFrame.corr()`` gives it), or with a unit
        diagonal, or symmetric; any square data when ``n`` is given. Correlations are
        pairwise complete; a covariance matrix is standardised before the
        model.
    groups : mapping of name to items, or sequence of item sequences
        The items of each group (scale). For a DataFrame an item is a column
        label, of any type (integers too, as with ``.loc``; never a
        position); ``"-label"`` marks a reverse-keyed item. For an array, an
        item is a 0-based column position. Items in no group are left out of
        the model.
    reverse : sequence of items, optional
        Further reverse-keyed items (the way to give them as positions).
    missing : sequence of numbers, optional
        Scores that stand for a missing answer (e.g. ``[-9, 99]``).
    n : int, optional
        The respondents behind a correlation or covariance matrix.
    niter : int, default 10
        Communality iterations, 0 or more (up to the core's cap). With 0 the
        diagonal stays as given and omega is computed without iterating.
    threads : int, optional
        Threads for the pairwise correlations; default all cores. The
        results are the same bits for any number.
    recode : mapping of str to number, optional
        Scores for text answers (``{"Agree": 4, "Disagree": 2, ...}``; case
        and surrounding blanks are ignored). Without it a text column is an
        error naming the column.

    Returns
    -------
    Reliability
        ``groups`` and ``items`` tables, loadings, communalities, both
        composite tables, residuals, the chained order and the warnings.

    Warns
    -----
    VorlanWarning
        For each result that looks wrong (the same objects as
        ``Reliability.warnings``).

    Raises
    ------
    TypeError, ValueError
        For anything the analysis cannot take, naming the argument and the
        entry: a column label for a DataFrame, a 0-based position for an
        array.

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
    x: Any = data  # a DataFrame, an array or any array-like
    pd = _pandas()
    as_matrix = _is_matrix(x, n)
    text = (not as_matrix and recode is not None and _convert.is_frame(x)
            and bool(_convert.text_columns(x)))
    if as_matrix:
        shape = getattr(x, "shape", None) or np.shape(x)
        if n is not None and (len(shape) != 2 or shape[0] != shape[1]):
            raise ValueError(f"n = {n!r} counts the respondents behind a correlation or "
                             f"covariance matrix, but data is not square (shape {shape}); "
                             "leave n out for item scores")
        table = _convert.matrix(x, "data")
    elif text:
        table = _convert.labels_of(x, "data")
    else:
        table = _convert.scores(x, "data")
        if missing is not None:
            table = _convert.without_codes(table, _list(missing) or [], "missing")
    resolved = _convert.groups(table, groups, reverse)
    intake: dict[str, Any] = {"missing": _list(missing), "n": n, "threads": threads,
                              "index_base": 0}
    if as_matrix:
        source = _core.Input.matrix(table.values, table.names(), intake, "data")
    elif text:
        # Text answers are recoded by the core's reader, which reads the
        # frame as the CSV text it writes.
        assert recode is not None
        intake.update(recode=dict(recode), input="scores")
        buf = io.StringIO()
        x.to_csv(buf, index=False, na_rep="NA")
        try:
            source = _core.Input.csv(buf.getvalue().encode("utf-8"), "data", intake)
        except (TypeError, ValueError) as err:
            raise _at_row(err, x) from None
    else:
        source = _core.Input.scores(table.values, table.names(), intake, "data")
    run = source.run("report", {"groups": resolved.option(), "niter": niter,
                                "threads": threads, "index_base": 0})
    return _build(pd, run, table, resolved, niter)


def _at_row(err: Exception, df: Any) -> Exception:
    """ERR, naming the DataFrame's row where the core names a line of the
    CSV text it read the frame from (line 2 is the first row)."""
    line = getattr(err, "line", -1)
    if isinstance(line, int) and 2 <= line < len(df) + 2:
        err.args = (f"{err} (row {df.index[line - 2]!r} of data)",) + err.args[1:]
    return err


def _list(x: Any) -> Optional[list[Any]]:
    # numpy scalars as the Python numbers json writes; one code as a list of one.
    if x is None:
        return None
    if isinstance(x, (numbers.Number, np.generic, str)):
        x = [x]
    return [v.item() if isinstance(v, np.generic) else v for v in x]


def _pandas() -> Any:
    try:
        import pandas as pd
    except ImportError:
        raise ImportError("vorlan.reliability returns pandas DataFrames: install pandas "
                          "(python3-pandas)") from None
    return pd


# The columns of the groups and items tables: the core's array, the column.
# Arrays a core does not have (no scores, no item analysis) are left out.
_GROUP_COLUMNS = [("alpha", "alpha"), ("raw_alpha", "raw_alpha"), ("omega", "omega"),
                  ("g6", "g6"), ("average_r", "average_r"), ("median_r", "median_r"),
                  ("signal_noise", "signal_noise"), ("alpha_se", "alpha_se"),
                  ("group_n", "n"), ("group_mean", "mean"), ("group_sd", "sd")]
# Per grouped item, in group order.
_ITEM_COLUMNS = [("communality", "communality"), ("raw_r", "raw_r"), ("std_r", "std_r"),
                 ("r_drop", "r_drop"), ("alpha_if_deleted", "alpha_if_deleted"),
                 ("std_alpha_if_deleted", "std_alpha_if_deleted")]
# Per input item (item scores only).
_SCORE_COLUMNS = [("item_n", "n"), ("item_missing", "missing"), ("item_mean", "mean"),
                  ("item_sd", "sd"), ("item_min", "min"), ("item_max", "max")]


def _counts(pd: Any, v: Any) -> Any:
    """Counts as pandas' nullable integers: NaN (none known) becomes <NA>."""
    with np.errstate(invalid="ignore"):  # pandas casts NaN's bits before masking them
        return pd.array(v, dtype="Float64").astype("Int64")


def _build(pd: Any, run: _core.Result, table: _convert.Table, g: _convert.Groups,
           niter: int) -> Reliability:
    """The result from the core's named arrays (its JSON is read only by
    ``to_json``): groups and items in the core's order, the group order
    given and each group's items as listed."""
    labels = table.item_labels()
    names = table.names() or [str(p) for p in range(table.n_items)]
    by_name: dict[str, Hashable] = dict(zip(names, labels))
    keys = list(g.keys)
    group_of: dict[str, Hashable] = {str(k): k for k in keys}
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

    found = [VorlanWarning(w.get("message", ""), w.get("kind", ""),
                           _result.relabel(w.get("items") or [], by_name),
                           _result.relabel(w.get("groups") or [], group_of))
             for w in run.warnings()]
    for w in found:
        warnings.warn(w, stacklevel=3)
    order = vector("order")
    return Reliability(
        groups=groups, items=items,
        loadings=_result.frame(pd, loadings, item_index, group_index),
        communalities=pd.Series(items["communality"].to_numpy(), index=item_index,
                                name="communality"),
        composites=_result.frame(pd, run.array("composites"), group_index, group_index),
        composites_observed=_result.frame(pd, run.array("composites_observed"), group_index,
                                          group_index),
        residuals=_result.frame(pd, run.array("residuals"), item_index, item_index),
        order=[] if order is None else [labels[int(p)] for p in order],
        warnings=tuple(found), niter=niter, _result=run)
