"""The result of ``reliability``: the core's report as pandas objects."""

from __future__ import annotations

import html
import json
import warnings
from collections.abc import Hashable, Iterable, Mapping, Sequence
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, ClassVar, Optional, Union

import numpy as np

from . import _convert, _core

if TYPE_CHECKING:
    import pandas as pd


class VorlanWarning(UserWarning):
    """A result that looks wrong: a negative alpha, an item that runs against
    its scale, a communality that reaches 1, too few answers, ...

    Issued with ``warnings.warn`` by ``reliability`` and kept on the result
    (``Reliability.warnings``). ``kind`` is the core's name for the case
    (for example ``"negative_alpha"``); ``items`` and ``groups`` name what
    it concerns, as the caller's labels.
    """

    def __init__(self, message: str, kind: str = "", items: Sequence[Hashable] = (),
                 groups: Sequence[Hashable] = ()) -> None:
        super().__init__(message)
        self.message = message
        self.kind = kind
        self.items = tuple(items)
        self.groups = tuple(groups)

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (self.message, self.kind, self.items, self.groups))


class CopiesOut:
    """Hands out the listed attributes as copies, so that a write to what a
    caller was given (``res.groups.loc[...] = 99``) changes neither the
    result nor what its other attributes, ``summary()`` and ``to_json()``
    say."""

    _copied: ClassVar[frozenset[str]] = frozenset()

    def __getattribute__(self, name: str) -> Any:
        value = object.__getattribute__(self, name)
        if name in type(self)._copied and value is not None:
            return list(value) if isinstance(value, list) else value.copy()
        return value


class _Rendered:
    """A result's JSON and renderings, made once, for a result that has
    travelled through pickle without the core's handle."""

    def __init__(self, json_text: str, text: str, svg: str) -> None:
        self._text = {"text": text, "svg": svg}
        self._json_text = json_text
        self._json: Optional[dict[str, Any]] = None

    def json_text(self) -> str:
        return self._json_text

    def json(self) -> dict[str, Any]:
        if self._json is None:
            self._json = json.loads(self._json_text)
        return self._json

    def render(self, fmt: str) -> str:
        return self._text[fmt]


def _restore(fields: dict[str, Any]) -> Reliability:
    return Reliability(**fields)


class SVG(str):
    """SVG text that Jupyter shows as the picture it draws."""

    def _repr_svg_(self) -> str:
        return str(self)


@dataclass(frozen=True, eq=False, repr=False)
class Reliability(CopiesOut):
    """The item analysis of one set of groups, labelled by item and group.

    Items are the caller's labels (a DataFrame's column labels, else 0-based
    positions) and groups the caller's names (a mapping's keys, else 0, 1,
    ...). Every number is the analysis core's, read from its named arrays:
    the same bits as its JSON report (``to_json()``).

    The model's own figures (loadings, communalities, both composite
    tables, residuals, and omega, then NaN) are None where groups share
    items: the multiple-group model needs groups that share none, and the
    core leaves it out with a note.

    Attributes
    ----------
    groups : DataFrame
        One row per group: its ``size``, the standardised ``alpha`` (from
        the mean inter-item correlation), ``raw_alpha`` (from the
        covariances, where scores or covariances were given), ``omega``, and
        where the core gives the item analysis ``g6``, ``average_r``,
        ``median_r``, ``signal_noise``, ``alpha_se``, ``alpha_ci_lower`` and
        ``alpha_ci_upper`` (95 %), ``n`` (respondents), ``mean`` and ``sd``
        (of the respondents' scale scores), ``lambda2``, ``var_r``, the
        one-factor model's ``omega_total`` and ``coefficient_h`` and its fit
        (``chisq``, ``df``, ``cfi``, ``rmsea``, ``srmr``).
    items : DataFrame
        One row per item of a group, in group order: its ``group``, whether
        it was ``reversed``, its ``loading`` on its own group, its
        ``communality``, and ``raw_r``, ``std_r``, ``r_drop``,
        ``alpha_if_deleted``, ``std_alpha_if_deleted``, ``r_cor``, the
        group's figures without the item (``g6_if_deleted``,
        ``average_r_if_deleted``, ``signal_noise_if_deleted``,
        ``alpha_se_if_deleted``, ``var_r_if_deleted``,
        ``median_r_if_deleted``, ``lambda2_if_deleted``,
        ``omega_total_if_deleted``) and the one-factor model's
        ``loading_1f`` and ``unique_1f``; for item scores
        also ``n``, ``missing``, ``mean``, ``sd``, ``min`` and ``max``.
        Counts are nullable integers.
    intervals : DataFrame
        One row per interval, group by group: ``group``, ``coefficient``
        (``alpha``, ``raw_alpha``, ``omega_total``, ``omega``, ``g6``,
        ``lambda2``, ``average_r``), its ``estimate`` (the figure of
        ``groups``), ``lower`` and ``upper``, ``method`` (``"bca"``, or
        ``"percentile"`` where BCa has none, with ``bootstrap``; else
        ``"feldt"``: Feldt's 95 % interval of raw alpha, or of alpha for a
        matrix) and ``level``; for the bootstrap's also
        ``percentile_lower``, ``percentile_upper`` and ``resamples`` (those
        that gave the figure). A coefficient without an interval has no row.
    loadings : DataFrame or None
        Items by groups: each item's correlation with each group's composite.
    communalities : Series or None
        Each item's communality: its diagonal entry after the iterations.
    composites : DataFrame or None
        Correlations of the composites in the model after ``niter``
        iterations, each composite's variance taken from its items'
        communalities in place of their unit diagonal (1 on the diagonal).
    composites_observed : DataFrame or None
        Correlations of the unit-weighted sums of each group's items (the
        model without iterations).
    residuals : DataFrame or None
        Observed minus implied correlations of the grouped items, zero
        diagonal.
    order : list
        The items in chained order.
    scores : DataFrame or None
        Item scores only: each respondent's scale scores, one row per
        respondent with the data's index (a DataFrame's own; 0, 1, ... for
        an array or a file) and one column per group: the mean of the
        group's items the respondent answered, a reverse-keyed score x
        counted as lo + hi - x over the group's range of answers; NaN for a
        respondent who answered none. None for a matrix, and for a file
        too large for its scores to be kept (see ``notes``).

    items_read : list
        Every item read, grouped or not, in the data's order (the columns
        left out are not items).
    left_out : DataFrame
        The columns the core left out of the items (identifiers, text,
        dates, constant and unanswered columns, ...), by label: ``reason``
        (``"identifier"``, ``"text"``, ``"constant"``, ``"empty"``, ...) and
        ``why`` in words.
    warnings : tuple of VorlanWarning
        The warnings of the analysis, also issued when it ran.
    niter : int
        The communality iterations run.

    Every table, series and list is handed out as a copy: writing to it
    leaves the result as it was. A result pickles (for ``joblib`` and
    ``multiprocessing``) with its JSON and renderings made at that moment.
    """

    _copied = frozenset({"groups", "items", "intervals", "loadings", "communalities", "composites",
                         "composites_observed", "residuals", "order", "scores", "items_read",
                         "left_out"})

    groups: pd.DataFrame
    items: pd.DataFrame
    intervals: pd.DataFrame
    loadings: Optional[pd.DataFrame]
    communalities: Optional[pd.Series]
    composites: Optional[pd.DataFrame]
    composites_observed: Optional[pd.DataFrame]
    residuals: Optional[pd.DataFrame]
    order: list[Hashable]
    scores: Optional[pd.DataFrame]
    items_read: list[Hashable]
    left_out: pd.DataFrame
    warnings: tuple[VorlanWarning, ...]
    niter: int
    _result: Union[_core.Result, _Rendered] = field(repr=False)  # its renderings after pickle

    @property
    def notes(self) -> tuple[str, ...]:
        """What the core noted of the input and the analysis: the columns
        it left out, items in no group, a group of one item, ...

        Read from the report's JSON, which is made the first time it is
        asked for (for a large matrix, as long as ``to_json()`` takes)."""
        return tuple(self._result.json().get("notes", []))

    @property
    def response_freq(self) -> pd.DataFrame:
        """Each grouped item's answers, as proportions (psych's
        ``response.freq``): one row per item of a group that the core
        counts (in the order of ``items``; by psych's rule, not an item
        whose scores span more than 10, nor the items of a group whose
        counted items hold more than ten distinct scores), its ``group``,
        then a column per score (the share of the item's answers that give
        it; NaN for a score only another group has), then ``miss``, the
        share of the group's respondents who did not answer it. Empty for a
        matrix.

        Read from the report's JSON, made the first time it is asked for."""
        pd = _convert.pandas()
        naming = self._naming()
        labels: list[Hashable] = []
        rows: list[dict[Any, Any]] = []
        values: set[float] = set()
        keys = list(object.__getattribute__(self, "groups").index)
        for k, group in enumerate(self._result.json().get("groups", [])):
            for item in group.get("item_analysis") or []:
                freq = item.get("response_freq")
                if not freq:
                    continue
                labels.append(naming(item["item"]))
                row: dict[Any, Any] = {"group": keys[k] if k < len(keys) else group["name"]}
                for v, share in zip(freq["values"], freq["proportions"]):
                    row[_score_label(v)] = share
                    values.add(v)
                row["miss"] = freq["missing"]
                rows.append(row)
        columns: list[Any] = ["group", *(_score_label(v) for v in sorted(values)), "miss"]
        out = pd.DataFrame(rows, columns=columns, index=index(pd, labels, "item"))
        out.columns.name = "score"
        return out.astype({c: np.float64 for c in columns[1:]})

    def _naming(self) -> Any:
        """The caller's label of an item the report names."""
        by_name = {str(label): label for label in object.__getattribute__(self, "items_read")}
        return lambda name: by_name.get(name, name)

    def __reduce__(self) -> tuple[Any, ...]:
        fields = {name: object.__getattribute__(self, name) for name in self.__dataclass_fields__}
        result = fields["_result"]
        if not isinstance(result, _Rendered):
            fields["_result"] = _Rendered(result.json_text(), result.render("text"),
                                          result.render("svg"))
        return (_restore, (fields,))

    def to_json(self) -> str:
        """The core's report as JSON text (every double reads back to the same bits)."""
        return self._result.json_text()

    def summary(self) -> str:
        """The report as aligned text, as the ``vorlan`` command prints it."""
        return self._result.render("text")

    def to_svg(self) -> SVG:
        """The heat map of the grouped items' correlations, as SVG text.

        Jupyter shows the returned object as the picture; ``str()`` of it is
        the text, to write to a file.
        """
        return SVG(self._result.render("svg"))

    def _head(self) -> str:
        k, g = len(self.items), len(self.groups)
        return (f"Reliability: {k} item{'s' * (k != 1)} in {g} group{'s' * (g != 1)}, "
                f"niter={self.niter}")

    def __repr__(self) -> str:
        intervals = self.intervals
        lines = [self._head(), self._bracketed(self._shown(), intervals, "-").to_string(na_rep="-")]
        legend = self._brackets(intervals)
        lines += [f"[ ]: {legend}"] if legend else []
        lines += [f"warning: {w.message}" for w in self.warnings]
        return "\n".join(lines)

    def _bracketed(self, shown: list[str], intervals: Any, dash: str) -> Any:
        """The groups' columns SHOWN as text, each figure to three places
        with its interval in brackets beside it, DASH for none."""
        groups = self.groups
        table = groups[shown].astype(object)
        for c in shown:
            if groups[c].dtype.kind == "f":
                table[c] = [_three(x) if x == x else dash for x in groups[c]]
        position = {key: g for g, key in enumerate(groups.index)}
        for row in intervals.itertuples(index=False):
            if row.coefficient in table.columns:
                table.iloc[position[row.group], table.columns.get_loc(row.coefficient)] += (
                    f" [{_three(row.lower)}, {_three(row.upper)}]")
        return table

    def _shown(self) -> list[str]:
        return [c for c in ("size", "alpha", "raw_alpha", "omega") if c in self.groups.columns]

    def _repr_html_(self) -> str:
        """The notebook's view: the group table (each coefficient with its
        interval in brackets beside it, and the respondents), what the
        brackets hold, the item table and the warnings."""
        groups, items = self.groups, self.items
        shown = [c for c in ("size", "n", "alpha", "raw_alpha", "omega", "omega_total", "g6",
                             "lambda2", "average_r") if c in groups.columns]
        intervals = self.intervals
        table = self._bracketed(shown, intervals, "\u2013")
        group_table = table.to_html(na_rep="&ndash;", border=0)
        item_columns = [c for c in ("group", "reversed", "n", "mean", "sd", "loading", "raw_r",
                                    "r_drop", "alpha_if_deleted", "communality")
                        if c in items.columns]
        item_table = items[item_columns].to_html(float_format=_three, na_rep="&ndash;", border=0)
        notes = "".join(f"<li>{html.escape(w.message)}</li>" for w in self.warnings)
        caption = html.escape(self._head())
        legend = self._brackets(intervals)
        return (f"<div><p><b>{caption}</b></p>{group_table}"
                + (f"<p>[ ]: {html.escape(legend, quote=False)}</p>" if legend else "")
                + f"<p>Items</p>{item_table}"
                + (f"<p>Warnings</p><ul>{notes}</ul>" if notes else "") + "</div>")

    def _brackets(self, intervals: Any) -> str:
        """What the intervals in brackets are, in words."""
        methods = set(intervals["method"])
        if not methods:
            return ""
        if methods == {"feldt"}:
            return "Feldt's 95 % interval"
        drawn = self._result.json().get("bootstrap") or {}
        how = "BCa; percentile where a warning says so" if "percentile" in methods else "BCa"
        return (f"bootstrap {float(drawn.get('level', 0)) * 100:g} % intervals ({how}) from "
                f"{drawn.get('resamples')} resamples of the respondents, seed {drawn.get('seed')}")


def _three(x: float) -> str:
    return f"{x:.3f}"


def _score_label(v: float) -> Union[int, float]:
    """A score as a column label: 3 rather than 3.0."""
    return int(v) if float(v).is_integer() else float(v)


def frame(pd: Any, values: Optional[Any], index: Any, columns: Any) -> Any:
    """A labelled DataFrame of a core array (None stays None)."""
    if values is None:
        return None
    return pd.DataFrame(values, index=index, columns=columns, copy=False)


def index(pd: Any, labels: Iterable[Hashable], name: str) -> Any:
    """An Index of the caller's labels, tuples kept as labels."""
    return pd.Index(list(labels), tupleize_cols=False, name=name)


def relabel(names: Iterable[str], by_name: Mapping[str, Hashable]) -> list[Hashable]:
    """Core names back to the caller's labels."""
    return [by_name.get(n, n) for n in names]


def found_warnings(run: _core.Result, source: _convert.Source, keys: Sequence[Hashable],
                   stacklevel: int = 4, text_groups: bool = False) -> list[VorlanWarning]:
    """The run's warnings in the caller's labels, each issued as well (at
    STACKLEVEL: the public function's caller). A hint to mark an item
    reverse-keyed is written as Python, but for groups given as the
    command's text (TEXT_GROUPS), whose syntax it then is."""
    group_of: dict[str, Hashable] = {str(k): k for k in keys}
    found = []
    for said in run.warnings():
        items = [source.naming.label(n) for n in said.get("items") or []]
        message = said.get("message", "")
        if said.get("kind") == "negative_item_rest" and len(items) == 1 and not text_groups:
            message = _reverse_hint(message, items[0])
        found.append(VorlanWarning(message, said.get("kind", ""), items,
                                   [group_of.get(n, n) for n in said.get("groups") or []]))
    for w in found:
        warnings.warn(w, stacklevel=stacklevel)
    return found


# The hints of an item that runs against its group, as the core writes them
# for every front end: a mark in the command's syntax of groups.
_MARK_IT = ": if it is reverse-keyed, mark it as "
_MARKED = ": it is marked reverse-keyed: should it be? (write "


def _reverse_hint(message: str, label: Hashable) -> str:
    """The hint of MESSAGE written as Python that marks (or unmarks) the
    item LABEL: ``'-name'`` in the groups for a text label, or
    ``reverse=[('a', 1)]`` for any other label (a tuple cannot carry a
    '-'), so that the caller can type what it says."""
    head, mark, _ = message.rpartition(_MARK_IT)
    if mark:
        if isinstance(label, str):
            return f"{head}{mark}{'-' + label!r} in the groups"
        return f"{head}: if it is reverse-keyed, give reverse=[{label!r}]"
    head, mark, _ = message.rpartition(_MARKED)
    if mark:
        if isinstance(label, str):
            return f"{head}{mark}{label!r} without the '-')"
        return f"{head}: it is marked reverse-keyed: should it be? (leave {label!r} out of reverse)"
    return message


def group_keys(run: _core.Result, g: _convert.Groups) -> list[Hashable]:
    """The caller's group keys; for groups given as text, the core's names."""
    if g.keys is not None:
        return list(g.keys)
    return [group["name"] for group in run.json().get("groups", [])]
