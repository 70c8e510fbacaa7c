"""The command's bootstrap intervals against an independent computation.

The resamples are drawn here by the generator docs/rules.md states
(Philox4x32-10 in plain Python integers, Lemire's draw), and every
coefficient, the percentile and the BCa interval (jackknife acceleration)
computed with numpy from their formulas in docs/item-analysis.md (all but
the two omegas, whose models are fitted iteratively), on a small
fixture with missing scores and a reverse-keyed item. Then: the same bits at
one thread and at several, other bits with another seed.

    bootstrap_check.py VORLAN
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path
from statistics import NormalDist

import numpy as np

M = 0xFFFFFFFF


def philox(counter, key):
    """Philox4x32-10 of four 32-bit counter words under two key words."""
    c0, c1, c2, c3 = counter
    k0, k1 = key
    for r in range(10):
        if r:
            k0, k1 = (k0 + 0x9E3779B9) & M, (k1 + 0xBB67AE85) & M
        p0, p1 = 0xD2511F53 * c0, 0xCD9E8D57 * c2
        c0, c1, c2, c3 = ((p1 >> 32) ^ c1 ^ k0, p1 & M, (p0 >> 32) ^ c3 ^ k1, p0 & M)
    return [c0, c1, c2, c3]


def weights(seed, b, n):
    """How often resample B of SEED draws each of N respondents."""
    key = (seed & M, seed >> 32)
    words, block = [], 0
    counts = np.zeros(n)

    def word():
        nonlocal block
        if not words:
            words.extend(reversed(philox((block & M, block >> 32, b & M, b >> 32), key)))
            block += 1
        return words.pop()

    floor = (1 << 32) % n
    for _ in range(n):
        m = word() * n
        while m & M < floor:
            m = word() * n
        counts[m >> 32] += 1
    return counts


def coefficients(x, w):
    """raw alpha, alpha, G6, average r of the columns of X (NaN missing),
    each pair's covariance over the respondents with both, weights W."""
    k = x.shape[1]
    c = np.empty((k, k))
    for i in range(k):
        for j in range(k):
            both = ~np.isnan(x[:, i]) & ~np.isnan(x[:, j])
            ww, xi, xj = w[both], x[both, i], x[both, j]
            n = ww.sum()
            c[i, j] = (ww * (xi - (ww * xi).sum() / n) * (xj - (ww * xj).sum() / n)).sum() / (n - 1)
    s = np.sqrt(np.diag(c))
    r = c / np.outer(s, s)
    np.fill_diagonal(r, 1)
    raw = k / (k - 1) * (1 - np.trace(c) / c.sum())
    mean_r = (r.sum() - k) / (k * (k - 1))
    alpha = k * mean_r / (1 + (k - 1) * mean_r)
    smc = 1 - 1 / np.diag(np.linalg.inv(r))
    g6 = 1 - (1 - smc).sum() / r.sum()
    off = c - np.diag(np.diag(c))
    lambda2 = (c.sum() - np.trace(c) + np.sqrt(k / (k - 1) * (off ** 2).sum())) / c.sum()
    return {"raw_alpha": raw, "alpha": alpha, "g6": g6, "average_r": mean_r, "lambda2": lambda2}


def intervals(x, seed, resamples, level):
    n = x.shape[0]
    whole = coefficients(x, np.ones(n))
    boot = [coefficients(x, weights(seed, b, n)) for b in range(resamples)]
    jack = []
    for r in range(n):
        w = np.ones(n)
        w[r] = 0
        jack.append(coefficients(x, w))
    nd = NormalDist()
    tail = (1 - level) / 2
    out = {}
    for name, estimate in whole.items():
        t = np.sort([b[name] for b in boot])
        j = np.array([v[name] for v in jack])
        d = j.mean() - j
        a = (d ** 3).sum() / (6 * (d ** 2).sum() ** 1.5)
        z0 = nd.inv_cdf((t < estimate).mean())
        ps = [nd.cdf(z0 + (z0 + z) / (1 - a * (z0 + z))) for z in (nd.inv_cdf(tail), nd.inv_cdf(1 - tail))]
        out[name] = {"percentile": np.quantile(t, [tail, 1 - tail]), "bca": np.quantile(t, ps)}
    return out


def report(vorlan, data, *flags):
    run = subprocess.run([vorlan, "report", str(data), "--groups", "g=1-3,-4,5", "--format", "json", *flags],
                         capture_output=True, text=True, check=True)
    return run.stdout


def main():
    vorlan = sys.argv[1]
    rng = np.random.default_rng(7)
    n = 40
    factor = rng.normal(size=n)
    x = np.clip(np.round(3 + factor[:, None] * np.array([0.9, 0.7, 0.8, -0.6, 0.5]) + rng.normal(size=(n, 5))), 1, 5)
    x[rng.random(x.shape) < 0.06] = np.nan
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        data = Path(tmp) / "fixture.csv"
        with open(data, "w") as f:
            f.write("a,b,c,d,e\n")
            for row in x:
                f.write(",".join("" if np.isnan(v) else str(int(v)) for v in row) + "\n")
        keyed = x.copy()
        keyed[:, 3] = -keyed[:, 3]
        seed, resamples, level = 20240607, 200, 0.9
        flags = ["--bootstrap", str(resamples), "--seed", str(seed), "--level", str(level)]
        got = json.loads(report(vorlan, data, *flags))["groups"][0]["intervals"]
        want = intervals(keyed, seed, resamples, level)
        for name, w in want.items():
            g = got[name]
            # The command's alpha is the model's, rounded to single precision.
            tol = 1e-6 if name == "alpha" else 1e-10
            checks = [("percentile", [g["percentile"]["lower"], g["percentile"]["upper"]], w["percentile"])]
            if name != "alpha":
                checks.append(("bca", [g["lower"], g["upper"]], w["bca"]))
            for what, have, expect in checks:
                if g["method"] != "bca" or not np.allclose(have, expect, rtol=0, atol=tol):
                    failures.append(f"{name} {what}: {have} (method {g['method']}), expected {list(expect)}")
        one = report(vorlan, data, *flags, "--threads", "1")
        for threads in ("2", "7"):
            if report(vorlan, data, *flags, "--threads", threads) != one:
                failures.append(f"{threads} threads give other bits than one")
        other = json.loads(report(vorlan, data, *flags[:2], "--seed", str(seed + 1), "--level", str(level)))
        if other["groups"][0]["intervals"] == got:
            failures.append("another seed gives the same intervals")
    for f in failures:
        print("FAIL", f)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
