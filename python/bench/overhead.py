"""What the Python package adds to the analysis core's time.

Times ``vorlan.reliability`` against the core's own calls on the same data
(the table made from the same columns, already converted, the same report
run and its arrays read in place, as a C host would; without the
conversion of the caller's values and of the results), on a 3,000-item
correlation matrix and on 100,000 respondents by 200 items of whole scores
1-5 with 1 % missing, given as a DataFrame:

    PYTHONPATH=build/python /usr/bin/python3 python/bench/overhead.py [--items 3000]
        [--rows 100000] [--cols 200] [--repeat 3]
"""

import argparse
import ctypes
import time
import warnings

import numpy as np
import pandas as pd

import vorlan
from vorlan import _convert, _core


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out


class Recorder:
    """Stands in for the core's table while the package converts the data:
    the columns it would hand over, kept to be handed over again."""

    def __init__(self, rows):
        self.rows, self.calls = rows, []

    def __getattr__(self, kind):
        return lambda *args: self.calls.append((kind, args))


def converted(data):
    """The columns the package hands the core for DATA, already converted."""
    real, _core.Table = _core.Table, Recorder
    try:
        if hasattr(data, "columns"):
            return _convert._frame_table(data)
        return _convert._array_table(data, "data")
    finally:
        _core.Table = real


def compare(label, data, groups, repeat, fn=None, **kw):
    kw = {k: v for k, v in kw.items() if v is not None} if fn else kw
    # The same columns as the package hands them over, already converted,
    # and the groups already written as the core's.
    recorded = converted(data)
    option = _convert.groups(_convert.Naming.of(data), groups).option
    intake = {"index_base": 0, "input": "cor" if "n" in kw or fn else None, **kw}

    lib = _core.core()
    arrays = [b"alpha", b"raw_alpha", b"omega", b"size", b"loadings", b"communality",
              b"reversed", b"model_items", b"model_groups", b"composites",
              b"composites_observed", b"residuals", b"order", b"g6", b"average_r",
              b"median_r", b"signal_noise", b"alpha_se", b"alpha_ci", b"group_n",
              b"group_mean", b"group_sd", b"raw_r", b"std_r", b"r_drop", b"alpha_if_deleted",
              b"std_alpha_if_deleted", b"item_n", b"item_missing", b"item_mean", b"item_sd",
              b"item_min", b"item_max"]

    def core():
        # What a C host does for the same results: the table, the run and
        # its arrays, read in place.
        table = _core.Table(recorded.rows)
        for kind, args in recorded.calls:
            getattr(table, kind)(*args)
        run = _core.Input.table(table, "data", intake).run(
            "report", {"groups": option, "niter": 10, "index_base": 0})
        data, rows, cols = _core._DoubleP(), ctypes.c_int64(), ctypes.c_int64()
        for name in arrays:
            lib.vorlan_result_array(run.handle, name, ctypes.byref(data), ctypes.byref(rows),
                                    ctypes.byref(cols), None)

    def package():
        if fn is None:
            vorlan.reliability(data, groups, **kw)
        else:
            fn(data, groups)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        t_core, t_all = best(core, repeat), best(package, repeat)
    print(f"{label:<34} {t_core:8.3f} {t_all:8.3f} {t_all - t_core:+9.3f}")


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--items", type=int, default=3000)
    ap.add_argument("--rows", type=int, default=100_000)
    ap.add_argument("--cols", type=int, default=200)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    rng = np.random.default_rng(7)
    print(f"{'':<34} {'core s':>8} {'total s':>8} {'package s':>9}")

    k, g = args.items, 10
    factor = rng.standard_normal((4 * k, g))
    x = factor[:, np.arange(k) % g] + 2 * rng.standard_normal((4 * k, k))
    r = np.corrcoef(x, rowvar=False)
    names = [f"i{j}" for j in range(k)]
    df = pd.DataFrame(r, index=names, columns=names)
    groups = {f"g{h}": names[h::g] for h in range(g)}
    compare(f"matrix of {k} items, DataFrame", df, groups, args.repeat, n=4 * k)
    compare(f"mimm, {k} items, ndarray", r, [list(range(h, k, g)) for h in range(g)],
            args.repeat, fn=vorlan.mimm, n=None)

    n, m = args.rows, args.cols
    trait = rng.standard_normal((n, 5))
    latent = trait[:, np.arange(m) % 5] + rng.standard_normal((n, m))
    scores = np.clip(np.round(latent + 3), 1, 5)
    scores[rng.random((n, m)) < 0.01] = np.nan
    cols = [f"q{j}" for j in range(m)]
    frame = pd.DataFrame(scores, columns=cols)
    groups = {f"s{h}": cols[h::5] for h in range(5)}
    compare(f"{n} x {m} scores, DataFrame", frame, groups, args.repeat)
    compare(f"{n} x {m} scores, nullable Int64", frame.astype("Int64"), groups, args.repeat)


if __name__ == "__main__":
    main()
