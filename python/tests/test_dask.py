"""vorlan.dask on a LocalCluster of worker processes on 127.0.0.1: each
partition summarised on its worker, the summaries merged, the result the
same bits as vorlan.reliability and vorlan.correlate on the pandas frame."""

import numpy as np
import pandas as pd
import pytest

import vorlan

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import vorlan.dask  # noqa: E402

from conftest import same_bits  # noqa: E402

GROUPS = {"x": ["q1", "q2", "q3"], "y": ["q4", "-q5", "q6"]}


def scores(rows, seed):
    """Whole-number scores with missing answers, an identifier first."""
    rng = np.random.default_rng(seed)
    t = rng.normal(size=rows)
    frame = {"id": np.arange(1, rows + 1)}
    for i in range(6):
        v = np.clip(np.round(3 + (1 if i != 4 else -1) * t + rng.normal(size=rows)), 1, 5)
        v[rng.random(rows) < 0.08] = np.nan
        frame[f"q{i + 1}"] = v
    return pd.DataFrame(frame)


def frames_same_bits(a, b):
    if a is None or b is None:
        return a is None and b is None
    num_a, num_b = a.select_dtypes("number"), b.select_dtypes("number")
    return (list(a.columns) == list(b.columns) and list(a.index) == list(b.index)
            and a.select_dtypes(exclude="number").equals(b.select_dtypes(exclude="number"))
            and same_bits(num_a.to_numpy(dtype=float), num_b.to_numpy(dtype=float)))


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.mark.parametrize("partitions", [3, 8])
def test_reliability_and_correlate_have_the_frames_bits(client, partitions):
    df = scores(900, 5)
    ddf = dd.from_pandas(df, npartitions=partitions)
    one = vorlan.reliability(df, GROUPS)
    parts = vorlan.dask.reliability(ddf, GROUPS, split_every=2)
    for name in ("groups", "items", "loadings", "composites", "composites_observed", "residuals"):
        assert frames_same_bits(getattr(one, name), getattr(parts, name)), name
    assert same_bits(one.communalities, parts.communalities)
    assert one.order == parts.order and one.items_read == parts.items_read
    assert one.left_out.equals(parts.left_out)
    assert [str(w) for w in one.warnings] == [str(w) for w in parts.warnings]
    assert frames_same_bits(vorlan.correlate(df), vorlan.dask.correlate(ddf))
    # The bootstrap resamples the rows the summaries carry: the same intervals.
    boot = {"bootstrap": 40, "seed": 11}
    assert frames_same_bits(vorlan.reliability(df, GROUPS, **boot).intervals,
                            vorlan.dask.reliability(ddf, GROUPS, **boot).intervals)


def test_summaries_cross_as_bytes_and_mismatches_are_errors(client):
    df = scores(200, 9)
    ddf = dd.from_pandas(df, npartitions=4)
    data = vorlan.dask.summarize(ddf)
    assert data[:7] == b"VORLSUM"
    # A partition whose columns are read otherwise: a column of numbers in
    # one part, of text in the other.
    odd = df.assign(extra=df["q1"].astype(object))
    odd.loc[100:, "extra"] = "x"
    with pytest.raises(ValueError, match="read otherwise"):
        vorlan.dask.reliability(dd.from_pandas(odd, npartitions=2), GROUPS)
    with pytest.raises(ValueError, match="split_every"):
        vorlan.dask.summarize(ddf, split_every=1)


def test_scale_scores_of_any_size_have_the_frames_bits(client):
    # 110,000 x 40 scores, past the 4,194,304 that summaries carry as rows;
    # half-point scores in one item, missing answers, a reverse-keyed item.
    rng = np.random.default_rng(11)
    rows, k = 110_000, 40
    t = rng.integers(0, 3, size=rows)
    v = 1.0 + t[:, None] + rng.integers(0, 3, size=(rows, k))
    v[:, 1] += 0.5 * rng.integers(0, 2, size=rows)
    v[:, 20] = 8 - v[:, 20]
    v[rng.random((rows, k)) < 0.08] = np.nan
    df = pd.DataFrame(v, columns=[f"q{i + 1}" for i in range(k)])
    groups = {"a": [f"q{i + 1}" for i in range(20)], "b": ["-q21"] + [f"q{i + 1}" for i in range(21, k)]}
    one = vorlan.reliability(df, groups)
    parts = vorlan.dask.reliability(dd.from_pandas(df, npartitions=5), groups, split_every=2)
    assert one.groups["mean"].notna().all()
    for column in ("n", "mean", "sd"):
        assert same_bits(one.groups[column].to_numpy(dtype=float), parts.groups[column].to_numpy(dtype=float)), column
    assert same_bits(one.items["raw_r"].to_numpy(dtype=float), parts.items["raw_r"].to_numpy(dtype=float))
