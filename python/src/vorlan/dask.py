"""The analyses of a dask DataFrame, where its partitions are.

Each partition is summarised on its worker by the analysis core (the sums
every analysis needs from its rows, whose size depends on the items, not on
the respondents), the summaries are merged in a tree, partition order kept,
and the result is finished on the client: only summaries cross the
network. The result is the one ``vorlan.reliability`` or
``vorlan.correlate`` gives for the same rows as one pandas DataFrame: to
the last bit for whole-number scores; other scores are merged in the order
of the partitions, which fixes their last bits.

Needs dask and distributed (Debian's ``python3-dask`` and
``python3-distributed``), imported only when these functions are called.
"""

from __future__ import annotations

import functools
from collections.abc import Mapping, Sequence
from typing import Any, Optional, Union

from . import _convert, _core, _result
from ._convert import GroupsArg, Item
from ._model import DEFAULT_NITER
from ._reliability import _build, intake
from ._result import Reliability

__all__ = ["reliability", "correlate", "summarize"]


def _counted(frame: Any) -> bool:
    """Whether FRAME's index numbers its rows (a part of a frame whose
    default index numbers them all), so that it names none of them."""
    pd = _convert.pandas()
    index = frame.index
    if isinstance(index, pd.RangeIndex):
        return bool(index.step == 1)
    if len(index) == 0 or index.dtype.kind not in "iu" or index.name is not None:
        return False
    first = int(index[0])
    return bool((index == pd.RangeIndex(first, first + len(index))).all())


def _part(frame: Any, options: Mapping[str, Any]) -> bytes:
    """One partition's summary as bytes (empty for a partition without rows)."""
    if len(frame) == 0:
        return b""
    summary = _core.Summary.new(options)
    summary.add_table(_convert._frame_table(frame, counted_rows=_counted(frame)), "data")
    return summary.to_bytes()


def _merge(options: Mapping[str, Any], *parts: bytes) -> bytes:
    """PARTS merged in their order, as bytes (empty when every part is)."""
    merged: Optional[_core.Summary] = None
    for data in parts:
        if not data:
            continue
        s = _core.Summary.from_bytes(data, "data", {})
        if merged is None:
            merged = s
        else:
            merged.merge(s)
    return b"" if merged is None else merged.to_bytes()


def summarize(ddf: Any, *, split_every: int = 8, **options: Any) -> bytes:
    """The summary of every row of DDF as bytes: each partition summarised
    on its worker, merged SPLIT_EVERY at a time in partition order.
    OPTIONS are the core's intake keys."""
    from dask.delayed import delayed

    if split_every < 2:
        raise ValueError(f"split_every = {split_every}; it must be 2 or more")
    level = [delayed(_part)(p, options) for p in ddf.to_delayed()]
    merge = functools.partial(_merge, options)
    while len(level) > 1:
        level = [delayed(merge)(*level[k:k + split_every])
                 for k in range(0, len(level), split_every)]
    if not level:
        raise ValueError("data: a dask DataFrame without partitions")
    out: bytes = level[0].compute()
    if not out:
        raise ValueError("data: no rows in any partition")
    return out


def _source(ddf: Any, options: Mapping[str, Any], split_every: int) -> _convert.Source:
    """DDF's summary finished on the client, labelled as its columns are."""
    meta = ddf._meta
    data = summarize(ddf, split_every=split_every, **options)
    source = _core.Summary.from_bytes(data, "data", {}).finish()
    naming = _convert.Naming.of(meta)
    items = [naming.label(n) for n in source.json()["items"]]
    return _convert.Source(source, naming, items, (meta.index.name, meta.columns.name))


def reliability(
    ddf: Any,
    groups: GroupsArg,
    *,
    reverse: Sequence[Item] = (),
    missing: Optional[Sequence[float]] = None,
    na: Optional[Sequence[str]] = None,
    items: Optional[Union[str, Sequence[Item]]] = None,
    exclude: Optional[Union[str, Sequence[Item]]] = None,
    recode: Optional[Mapping[str, float]] = None,
    niter: int = DEFAULT_NITER,
    threads: Optional[int] = None,
    bootstrap: Optional[int] = None,
    seed: Optional[int] = None,
    level: Optional[float] = None,
    split_every: int = 8,
) -> Reliability:
    """``vorlan.reliability`` of a dask DataFrame of item scores.

    The arguments are those of ``vorlan.reliability`` (a dask DataFrame
    holds item scores, not a matrix); ``threads`` is for each worker's
    summary and the finish. ``split_every`` partitions' summaries are
    merged at a time. The result is a ``Reliability`` with the figures of
    ``vorlan.reliability`` on ``ddf.compute()``: the same bits for
    whole-number scores. The statistics of the scale scores (mean, sd,
    raw_r) come from sums that each partition's summary carries for the
    groups, exact for decimal scores: the same bits for any size.
    """
    pd = _convert.pandas()
    meta = ddf._meta
    naming = _convert.Naming.of(meta)
    g = _convert.groups(naming, groups)
    options = _convert.run_options(naming, g, reverse, niter=niter, threads=threads,
                                   bootstrap=bootstrap, seed=seed, level=level)
    reading = intake(meta, missing=missing, na=na, items=items, exclude=exclude, recode=recode,
                     threads=threads)
    # Each partition's summary carries the sums of the groups' scale scores.
    reading.update({k: options[k] for k in ("groups", "reverse") if k in options})
    source = _source(ddf, reading, split_every)
    return _build(pd, source.input.run("report", options), source, g, niter)


def correlate(
    ddf: Any,
    *,
    missing: Optional[Sequence[float]] = None,
    na: Optional[Sequence[str]] = None,
    items: Optional[Union[str, Sequence[Item]]] = None,
    exclude: Optional[Union[str, Sequence[Item]]] = None,
    recode: Optional[Mapping[str, float]] = None,
    threads: Optional[int] = None,
    split_every: int = 8,
) -> Any:
    """``vorlan.correlate`` of a dask DataFrame: the pairwise-complete
    correlations of its item scores, as a DataFrame labelled by the items."""
    source = _source(ddf, intake(ddf._meta, missing=missing, na=na, items=items,
                                 exclude=exclude, recode=recode, threads=threads), split_every)
    run = source.input.run("correlate", {"threads": threads, "index_base": 0})
    values = run.array("matrix")
    assert values is not None
    _result.found_warnings(run, source, (), stacklevel=3)
    return source.wrap(values)
