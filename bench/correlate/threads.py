#!/usr/bin/env python3
"""Times `vorlan correlate` on one thread against every core, on one CSV.

The two runs alternate (one thread, all cores, one thread, ...) after a
warm-up run each, so that a change in the machine's load touches both; the
speedup is the median of the pairwise ratios. Each run's peak resident
memory is its own (from wait4). The outputs of every run must be the same
bytes: the correlations do not depend on the number of threads. The load
average is printed before and after, as the machine may be shared.

    /usr/bin/python3 bench/correlate/threads.py                 # 100,000 x 1,000, 1 % NA
    /usr/bin/python3 bench/correlate/threads.py --items 200 --runs 9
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


def run(command):
    """Runs COMMAND; returns wall seconds, CPU seconds and peak RSS in MB."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed:\n{error}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorlan", default="build/vorlan", help="the command (default build/vorlan)")
    parser.add_argument("--respondents", type=int, default=100_000)
    parser.add_argument("--items", type=int, default=1000)
    parser.add_argument("--missing", type=float, default=0.01)
    parser.add_argument("--threads", type=int, default=0, help="the many-thread run's threads (default 0: every core)")
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each (default 5)")
    parser.add_argument("--data", help="a CSV to use instead of a generated one (kept)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vorlan-threads-") as tmp:
        tmp = Path(tmp)
        data = Path(args.data) if args.data else tmp / "scores.csv"
        if not args.data:
            subprocess.run([sys.executable, str(HERE / "generate.py"), str(data), "--respondents",
                            str(args.respondents), "--items", str(args.items), "--missing",
                            str(args.missing)], check=True)
        many = f"{args.threads} threads" if args.threads else f"every core ({os.cpu_count()})"
        print(f"input: {data.stat().st_size / 1e6:.1f} MB; {args.runs} counted runs each, one thread and {many}; "
              f"load average {os.getloadavg()[0]:.1f}")

        def command(threads, out):
            return [args.vorlan, "correlate", str(data), "--input", "scores", "--threads", str(threads), "-o",
                    str(tmp / out)]

        timed = {"one": [], "many": []}
        reference = None
        for k in range(args.runs + 1):
            a = run(command(1, "one.csv"))
            b = run(command(args.threads, "many.csv"))
            for name in ("one.csv", "many.csv"):
                got = (tmp / name).read_bytes()
                reference = reference or got
                if got != reference:
                    sys.exit(f"run {k}: {name} differs from the first run's output")
            if k > 0:  # the first round warms the file cache
                timed["one"].append(a)
                timed["many"].append(b)
        for name, runs in (("1 thread", timed["one"]), (many, timed["many"])):
            wall = [r[0] for r in runs]
            print(f"{name:>17}: {statistics.median(wall):7.3f} s median wall ({min(wall):.3f} to {max(wall):.3f}), "
                  f"{statistics.median(r[1] for r in runs):7.3f} s CPU, {max(r[2] for r in runs):6.1f} MB peak resident")
        ratios = [a[0] / b[0] for a, b in zip(timed["one"], timed["many"])]
        print(f"speedup: {statistics.median(ratios):.1f}x median ({min(ratios):.1f} to {max(ratios):.1f}); "
              f"outputs identical; load average after {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
