"""vorlan.dask on a LocalCluster against one machine's `vorlan report`.

The respondents' whole-number scores (1 to 5, a tenth missing) are made on
the workers, partition by partition from its own seed, so no file of them
is ever written; each partition is summarised where it is made and only
the summaries cross to the client. Prints the wall time, the answers per
second per worker, each worker's peak memory and the bytes the summaries
take. With --command, the same rows are also written as CSV into the
standard input of `vorlan report -` (one machine, every core), and the two
reports' figures are compared.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/dask_summaries.py --rows 1000000
    PYTHONPATH=build/python /usr/bin/python3 python/bench/dask_summaries.py --rows 200000 --command build/vorlan

By hand only: the full design (10,000,000 x 200) takes minutes and a few
GB per worker; CI runs none of it.
"""

import argparse
import json
import resource
import subprocess
import sys
import time

import numpy as np
import pandas as pd


def partition(k, rows, items, seed):
    """Partition K: ROWS respondents, ITEMS whole-number scores each."""
    rng = np.random.default_rng([seed, k])
    t = rng.standard_normal(rows)
    x = np.clip(np.rint(3 + t[:, None] + rng.standard_normal((rows, items))), 1, 5)
    x[rng.random((rows, items)) < 0.1] = np.nan
    return pd.DataFrame(x, columns=[f"q{i + 1}" for i in range(items)])


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def groups(items):
    half = items // 2
    return {"a": [f"q{i + 1}" for i in range(half)], "b": [f"q{i + 1}" for i in range(half, items)]}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rows", type=int, default=10_000_000)
    ap.add_argument("--items", type=int, default=200)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--partition-rows", type=int, default=100_000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--command", help="a built vorlan command, to compare with one machine's report")
    a = ap.parse_args()

    import dask.dataframe as dd
    from dask.delayed import delayed
    from distributed import Client, LocalCluster

    import vorlan.dask
    from vorlan import _core

    parts = [(k, min(a.partition_rows, a.rows - k * a.partition_rows))
             for k in range((a.rows + a.partition_rows - 1) // a.partition_rows)]
    meta = partition(0, 0, a.items, a.seed)
    with LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, memory_limit=0) as cluster, Client(cluster) as client:
        ddf = dd.from_delayed([delayed(partition)(k, n, a.items, a.seed) for k, n in parts], meta=meta)
        start = time.perf_counter()
        data = vorlan.dask.summarize(ddf, threads=1)
        wall = time.perf_counter() - start
        peaks = client.run(peak_rss_mb)
        # The finish and the report, on the client, from the merged bytes.
        start = time.perf_counter()
        fit = _core.Summary.from_bytes(data, "data", {}).finish().run(
            "report", {"groups": groups(a.items), "threads": a.workers})
        wall_report = time.perf_counter() - start
    answers = a.rows * a.items
    # What making one partition's scores costs, on one core here: the
    # workers' time less that is the summaries' own.
    m0 = time.perf_counter()
    partition(0, parts[0][1], a.items, a.seed)
    making = (time.perf_counter() - m0) * a.rows / parts[0][1]
    edges = len(parts)  # each partition's summary goes to a merge
    merges, level = 0, len(parts)
    while level > 1:
        level = (level + 7) // 8
        merges += level
    print(f"{a.rows} respondents x {a.items} items ({answers:.3g} answers) in {len(parts)} partitions "
          f"on {a.workers} workers")
    print(f"summaries made on the workers and merged: {wall:.2f} s, "
          f"{answers / wall / a.workers:.3g} answers/s per worker "
          f"(making the scores included; about {answers / max(wall - making / a.workers, 1e-9) / a.workers:.3g} "
          f"without the {making:.1f} s of making them); finish and report on the client {wall_report:.2f} s")
    print(f"peak memory per worker: " + ", ".join(f"{v:.0f} MB" for v in peaks.values()))
    print(f"summary: {len(data)} bytes; sent: {edges + merges} summaries, {(edges + merges) * len(data) / 1e6:.1f} MB")
    alpha = [float(v) for v in fit.array("alpha")]
    print(f"alpha {alpha}")

    if a.command:
        # The same rows as CSV into one machine's vorlan report.
        # One byte a score ('1' to '5', '.' missing), each followed by a
        # comma or the line's end: made at memory speed, so that the pipe and
        # the command are what is timed.
        t0 = time.perf_counter()
        p = subprocess.Popen([a.command, "report", "-", "--threads", str(a.workers), "--groups",
                              f"a=1-{a.items // 2},b={a.items // 2 + 1}-{a.items}", "--format", "json"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        p.stdin.write((",".join(meta.columns) + "\n").encode())
        made = 0.0
        for k, n in parts:
            m0 = time.perf_counter()
            x = partition(k, n, a.items, a.seed).to_numpy()
            text = np.empty((n, 2 * a.items), dtype=np.uint8)
            text[:, 0::2] = np.where(np.isnan(x), ord("."), np.nan_to_num(x).astype(np.uint8) + ord("0"))
            text[:, 1::2] = ord(",")
            text[:, -1] = ord("\n")
            made += time.perf_counter() - m0
            p.stdin.write(text.tobytes())
        p.stdin.close()
        report = json.loads(p.stdout.read())
        p.wait()
        one = time.perf_counter() - t0
        same = [g["alpha"] for g in report["groups"]] == alpha
        print(f"vorlan report on one machine ({a.workers} threads): {one:.2f} s with the CSV made and piped "
              f"in ({made:.2f} s of it making the rows), "
              f"{answers / max(one - made, 1e-9) / a.workers:.3g} answers/s per thread past the making; "
              f"alphas {'equal' if same else 'DIFFER'}")
        return 0 if same else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
