#!/usr/bin/env python3
"""Times `vorlan correlate` against pandas on the same CSV of item scores.

Both read the file and compute pairwise-complete Pearson correlations:
pandas with `read_csv` then `DataFrame.corr()` (one thread: its pairwise
loop is serial, and the BLAS is held to one thread), the command with
`vorlan correlate` on every core (`--threads N` to choose). They run in
turn (pandas, vorlan, pandas, ...) after one warm-up run each; the figures
are the medians of the counted runs, the speedup is the median of the
pairwise ratios, and the peak resident memory is each process's own (a
process started from Python starts at Python's size: the floor, what
/bin/true shows, is printed too). The load average is printed before and
after: the machine may be shared. Finally the two matrices are compared
entry by entry.

    /usr/bin/python3 bench/correlate/compare.py            # 100,000 x 200, 1 % NA, all cores
    /usr/bin/python3 bench/correlate/compare.py --threads 1
    /usr/bin/python3 bench/correlate/compare.py --respondents 1000000 --vorlan-only
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

PANDAS = """
import sys
import numpy as np
import pandas as pd
np.save(sys.argv[2], pd.read_csv(sys.argv[1]).corr().to_numpy())
"""

ONE_THREAD = {"OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}


def run(command):
    """Runs COMMAND; returns wall seconds, CPU seconds and peak RSS in MB."""
    env = dict(os.environ, **ONE_THREAD)
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed ({process.returncode}):\n{error}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def summary(name, runs):
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    rss = max(r[2] for r in runs)
    low, high = min(r[0] for r in runs), max(r[0] for r in runs)
    print(f"{name:>7}: {wall:7.3f} s median wall ({low:.3f} to {high:.3f}), "
          f"{cpu:7.3f} s CPU, {rss:7.1f} MB peak resident")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorlan", default="build/vorlan", help="the command (default build/vorlan)")
    parser.add_argument("--python", default=sys.executable, help="the Python with pandas (default this one)")
    parser.add_argument("--respondents", type=int, default=100_000)
    parser.add_argument("--items", type=int, default=200)
    parser.add_argument("--missing", type=float, default=0.01)
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each (default 5)")
    parser.add_argument("--data", help="a CSV to use instead of a generated one (kept)")
    parser.add_argument("--threads", type=int, default=0, help="the command's threads (default 0: every core)")
    parser.add_argument("--vorlan-only", action="store_true", help="time the command alone")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vorlan-bench-") as tmp:
        tmp = Path(tmp)
        data = Path(args.data) if args.data else tmp / "scores.csv"
        if not args.data:
            subprocess.run([args.python, str(HERE / "generate.py"), str(data), "--respondents",
                            str(args.respondents), "--items", str(args.items), "--missing",
                            str(args.missing)], check=True)
        threads = f"{args.threads} threads" if args.threads else f"every core ({os.cpu_count()})"
        print(f"input: {data.stat().st_size / 1e6:.1f} MB; {args.runs} counted runs each; vorlan on {threads}; "
              f"peak resident floor {run(['true'])[2]:.1f} MB; load average {os.getloadavg()[0]:.1f}")

        ours = [args.vorlan, "correlate", str(data), "--input", "scores", "--threads", str(args.threads), "-o",
                str(tmp / "vorlan.csv")]
        theirs = [args.python, "-c", PANDAS, str(data), str(tmp / "pandas.npy")]
        timed = {"vorlan": [], "pandas": []}
        for k in range(args.runs + 1):
            if not args.vorlan_only:
                b = run(theirs)
            a = run(ours)
            if k > 0:  # the first round warms the file cache and the imports
                timed["vorlan"].append(a)
                if not args.vorlan_only:
                    timed["pandas"].append(b)
        summary("vorlan", timed["vorlan"])
        print(f"load average after: {os.getloadavg()[0]:.1f}")
        if args.vorlan_only:
            return
        summary("pandas", timed["pandas"])
        ratios = [b[0] / a[0] for a, b in zip(timed["vorlan"], timed["pandas"])]
        print(f"speedup: {statistics.median(ratios):.1f}x median (pandas wall / vorlan wall, "
              f"{min(ratios):.1f} to {max(ratios):.1f})")

        import numpy as np
        import pandas as pd

        mine = pd.read_csv(tmp / "vorlan.csv", index_col=0).to_numpy()
        reference = np.load(tmp / "pandas.npy")
        difference = np.max(np.abs(mine - reference))
        print(f"largest difference from pandas: {difference:.2e}")
        if not difference <= 1e-12:
            sys.exit("the correlations differ by more than 1e-12")


if __name__ == "__main__":
    main()
