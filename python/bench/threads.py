"""Threads on distinct matrices run in parallel: the calls release the GIL.

Times ``proportionality`` on distinct 800 x 800 correlation matrices, one
per task, with 1, 2 and 4 threads, and prints the speed-up over one thread:

    PYTHONPATH=build/python /usr/bin/python3 python/bench/threads.py [--order 800] [--tasks 8]
"""

import argparse
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vorlan


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--order", type=int, default=800)
    ap.add_argument("--tasks", type=int, default=8)
    ap.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4])
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()

    rng = np.random.default_rng(1)
    x = rng.standard_normal((2 * args.order, args.order))
    base = np.corrcoef(x, rowvar=False)
    mats = [base * 0.99 + np.eye(args.order) * 0.01 * k for k in range(args.tasks)]
    print(f"proportionality on {args.tasks} distinct {args.order} x {args.order} matrices")
    print(f"{'threads':>7}  {'wall s':>7}  {'ms per matrix':>13}  {'speed-up':>8}")
    one = None
    for n in args.threads:
        best = float("inf")
        with ThreadPoolExecutor(max_workers=n) as pool:
            for _ in range(args.repeat):
                t0 = time.perf_counter()
                list(pool.map(vorlan.proportionality, mats))
                best = min(best, time.perf_counter() - t0)
        one = one or best
        print(f"{n:7d}  {best:7.3f}  {1000 * best / args.tasks:13.1f}  {one / best:7.2f}x")


if __name__ == "__main__":
    main()
