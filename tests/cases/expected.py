#!/usr/bin/python3
"""The expectations of cases.tsv, computed here from the formulas.

Every expected array value of cases.tsv comes from this file: the six
routines' arithmetic written out again (its single-precision roundings
through numpy's float32, every sum in the order the routine forms it), the
reading rules of docs/rules.md, and the item analysis's formulas of
docs/item-analysis.md. Nothing here runs vorlan or reads its output. The
expected errors are written by hand, each beside the rule it holds.

    /usr/bin/python3 tests/cases/expected.py           # writes cases.tsv
    /usr/bin/python3 tests/cases/expected.py --check   # says where it differs
    /usr/bin/python3 tests/cases/expected.py --psych   # item analyses, for psych_check.R

Needs numpy (Debian's python3-numpy).
"""
import csv
import json
import math
import os
import statistics
import struct
import sys
from fractions import Fraction

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
NAN = float("nan")


def single(x):
    """x rounded to the nearest single-precision value, widened back."""
    return float(np.float32(x))


def hexbits(x):
    return "0x" + struct.pack(">d", float(x)).hex()


# ---- Reading ----------------------------------------------------------------


def read_table(path):
    """A header of names, then rows of numbers (NA missing): names, rows."""
    with open(os.path.join(HERE, path), newline="") as f:
        rows = list(csv.reader(f))
    names = rows[0]
    return names, [[NAN if v.strip() in ("", "NA") else float(v) for v in row] for row in rows[1:]]


def read_matrix_csv(path):
    """A square CSV with an empty corner cell and row names, or without."""
    with open(os.path.join(HERE, path), newline="") as f:
        rows = list(csv.reader(f))
    if rows[0][0] == "":
        names = rows[0][1:]
        return names, [[float(v) for v in row[1:]] for row in rows[1:]]
    return rows[0], [[float(v) for v in row] for row in rows[1:]]


def checked_matrix(x):
    """A matrix as the rules take it: each mirrored pair replaced by the mean
    of its two entries; a diagonal within 1e-12 of 1 set to 1 (correlations);
    any other diagonal a covariance matrix, turned into its correlations
    r = c / (s_i s_j), s_i = sqrt(c_ii). Returns (correlations, covariances
    or None), lists of lists."""
    n = len(x)
    m = [[(x[i][j] + x[j][i]) / 2 if i != j else x[i][i] for j in range(n)] for i in range(n)]
    if all(abs(m[i][i] - 1) <= 1e-12 for i in range(n)):
        for i in range(n):
            m[i][i] = 1.0
        return m, None
    s = [math.sqrt(m[i][i]) for i in range(n)]
    r = [[1.0 if i == j else m[i][j] / (s[i] * s[j]) for j in range(n)] for i in range(n)]
    return r, m


# ---- Item scores: pairwise moments -------------------------------------------
# As docs/command.md says, the sums are formed after shifting each item by
# a pivot, the mean of its scores in the first block (the whole of these
# small files), rounded to a whole number when the scores are all whole:
# whole-number scores then give exact sums, in any order. From the sums S
# (of x - pivot), Q (of squares) and P (of cross products) over m
# respondents, the co-moment is P - S_x (S_y / m).


def pivot(col):
    v = [x for x in col if not math.isnan(x)]
    mean = sum(v) / len(v)
    return float(math.floor(mean + 0.5)) if all(x == int(x) for x in v) else mean


def shifted_sums(a, b, pa, pb):
    """Over the respondents who answered both: m, S_a, S_b, Q_a, Q_b, P."""
    m = sa = sb = qa = qb = pab = 0.0
    for x, y in zip(a, b):
        if math.isnan(x) or math.isnan(y):
            continue
        x, y = x - pa, y - pb
        m += 1
        sa += x
        sb += y
        qa += x * x
        qb += y * y
        pab += x * y
    return m, sa, sb, qa, qb, pab


def scores_moments(cols):
    """Pairwise covariances (each over the pair's common respondents, each
    variance over all of the item's answers), and the pairwise Pearson
    correlations (each over the pair's common respondents, kept within
    [-1, 1])."""
    k = len(cols)
    piv = [pivot(c) for c in cols]
    cov = [[0.0] * k for _ in range(k)]
    cor = [[1.0] * k for _ in range(k)]
    for i in range(k):
        for j in range(k):
            m, si, sj, qi, qj, pij = shifted_sums(cols[i], cols[j], piv[i], piv[j])
            c = pij - si * (sj / m)
            cov[i][j] = c / (m - 1)
            if i != j:
                vi = qi - si * (si / m)
                vj = qj - sj * (sj / m)
                cor[i][j] = min(1.0, max(-1.0, c / (math.sqrt(vi) * math.sqrt(vj))))
    return cov, cor


def item_moments(col):
    """An item's mean and sd over its answers, from the same shifted sums."""
    p = pivot(col)
    m, s, _, q, _, _ = shifted_sums(col, col, p, p)
    return p + s / m, math.sqrt((q - s * (s / m)) / (m - 1))


def standardised(cov):
    """The model's matrix of scores: c_ij / (s_i s_j), s_i = sqrt(c_ii), kept
    within [-1, 1] (with gaps a standardised pairwise covariance can lie
    beyond), a unit diagonal."""
    k = len(cov)
    s = [math.sqrt(cov[i][i]) for i in range(k)]
    return [[1.0 if i == j else min(1.0, max(-1.0, cov[i][j] / (s[i] * s[j]))) for j in range(k)]
            for i in range(k)]


def exact(x):
    return Fraction(x)


# ---- The six routines --------------------------------------------------------
# Column-major arrays as the routines hold them: r[(j-1)*m + (i-1)] is
# entry (i, j); written here with 1-based helpers.


class Mat:
    def __init__(self, m):
        self.m = m
        self.a = [0.0] * (m * m)

    def __getitem__(self, ij):
        i, j = ij
        return self.a[(j - 1) * self.m + (i - 1)]

    def __setitem__(self, ij, v):
        i, j = ij
        self.a[(j - 1) * self.m + (i - 1)] = v


def mimm(r, first, last, ni, nf, niter):
    """The multiple-indicator model in place on R (order ni + nf); returns
    alpha and omega."""
    N = ni + nf
    F = lambda g: ni + g
    # 1. Composite covariances.
    for i in range(1, N + 1):
        for g in range(1, nf + 1):
            s = 0.0
            for t in range(first[g - 1], last[g - 1] + 1):
                s = s + r[i, t]
            r[i, F(g)] = s
            r[F(g), i] = s
    # 2. Alpha.
    alpha = [0.0] * nf
    for g in range(1, nf + 1):
        k = last[g - 1] - first[g - 1] + 1
        if k == 1:
            alpha[g - 1] = 1.0
            continue
        S = 0.0
        for t in range(first[g - 1], last[g - 1] + 1):
            S = single(S + r[t, t])
        K = single(k)
        K1 = single(K - 1)
        D = single(K1 * K)
        m = single((r[F(g), F(g)] - S) / D)
        alpha[g - 1] = single(single(K * m) / single(single(m * K1) + 1))
    # 3. Communality iterations.
    if niter > 0:
        for g in range(1, nf + 1):
            if not alpha[g - 1] > 0:
                continue
            for _ in range(niter):
                T = single(r[F(g), F(g)])
                r[F(g), F(g)] = 0.0
                for u in range(first[g - 1], last[g - 1] + 1):
                    P = single(r[u, u])
                    H = r[u, F(g)] * r[u, F(g)] / T
                    r[u, u] = H
                    r[u, F(g)] = (H - P) + r[u, F(g)]
                    r[F(g), F(g)] = r[u, F(g)] + r[F(g), F(g)]
    # 4. Standardisation.
    for g in range(1, nf + 1):
        v = r[F(g), F(g)]
        sd = single(math.sqrt(v)) if v >= 0 else NAN
        for l in range(1, F(g) + 1):
            r[l, F(g)] = r[l, F(g)] / sd
            r[F(g), l] = r[l, F(g)]
        for l in range(F(g), N + 1):
            r[F(g), l] = r[F(g), l] / sd
            r[l, F(g)] = r[F(g), l]
    # 5. Omega.
    omega = [0.0] * nf
    for g in range(1, nf + 1):
        A = B = 0.0
        for u in range(first[g - 1], last[g - 1] + 1):
            x = single(r[F(g), u])
            A = single(A + x)
            B = single(B + single(1 - single(x * x)))
        A2 = single(A * A)
        omega[g - 1] = single(A2 / single(B + A2))
        if niter == 0:
            omega[g - 1] = 1.0
    return alpha, omega


def resid(r, last, ni, nf):
    """The model's residual correlations in place on the item block."""
    F = lambda g: ni + g
    grp = [0] * (ni + 1)
    g = 1
    for i in range(1, ni + 1):
        if i > last[g - 1]:
            g += 1
        grp[i] = g
    for i in range(2, ni + 1):
        for j in range(1, i):
            x = (r[i, F(grp[i])] * r[F(grp[i]), F(grp[j])]) * r[F(grp[j]), j]
            r[i, j] = r[j, i] - x
    for k in range(1, ni + 1):
        for l in range(1, k + 1):
            r[l, k] = r[k, l]
        r[k, k] = 0.0


def ordr(r, n, ifirst):
    """The chained order (1-based) and the first item."""
    ord_ = [0] * (n + 1)
    if ifirst == 0:
        best = 0.0
        for j in range(1, n + 1):
            s = 0.0
            for i in range(1, n + 1):
                s = single(s + r[j, i] * r[j, i])
            if s > best:
                best = s
                ifirst = j
    ord_[1] = ifirst * 1000
    ord_[ifirst] += 1
    for i in range(2, n + 1):
        prev = ord_[i - 1] // 1000
        best = 0.0
        choice = None
        for j in range(1, n + 1):
            if ord_[j] % 1000 != 0:
                continue
            if abs(r[prev, j]) > best:
                choice = j
                best = single(abs(r[prev, j]))
        ord_[choice] += i
        ord_[i] += choice * 1000
    return [ord_[p] // 1000 for p in range(1, n + 1)], ifirst


def rrdr(r, order, n):
    nord = len(order)
    d = [r[i, i] for i in range(1, n + 1)]
    for i in range(1, nord + 1):
        for j in range(i, nord + 1):
            a, b = order[i - 1], order[j - 1]
            r[j, i] = r[a, b] if a < b else d[a - 1] if a == b else r[b, a]
    for i in range(1, nord + 1):
        for j in range(i, nord + 1):
            r[i, j] = r[j, i]


def flip(x):
    return -x if not math.isnan(x) else x


def rflt(r, items, n):
    for v in items:
        for j in range(1, n + 1):
            if j != v:
                x = flip(r[j, v])
                r[j, v] = x
                r[v, j] = x


def prop(r, n, mode, ipow):
    p = 1.0 if ipow == 0 else float(np.float32(np.float32(ipow) / np.float32(100)))
    ss = [0.0] * (n + 1)
    for j in range(1, n + 1):
        s = 0.0
        for t in range(1, n + 1):
            s = s + r[j, t] ** 2
        ss[j] = s
    for k in range(1, n):
        for l in range(k + 1, n + 1):
            S = 0.0
            for t in range(1, n + 1):
                a = single(r[k, t]) if t < k else single(r[t, k])
                b = single(r[l, t]) if t < l else single(r[t, l])
                S = S + single(a * b)
            r[k, l] = S
    for k in range(1, n):
        for l in range(k + 1, n + 1):
            S = r[k, l]
            if mode == 0:
                dk, dl, e = single(r[k, k]), single(r[l, l]), single(r[l, k])
                S = S - single(single(dk * e) + single(e * dl))
                Nk = single(ss[k] - single(single(dk * dk) + single(e * e)))
                Nl = single(ss[l] - single(single(dl * dl) + single(e * e)))
            else:
                Nk, Nl = single(ss[k]), single(ss[l])
            prod = single(Nk * Nl)
            q = float(np.sqrt(np.float32(prod))) if prod >= 0 else NAN
            x = S / q if q != 0 else (NAN if S == 0 or math.isnan(S) else math.copysign(math.inf, S))
            v = power(x, p)
            r[k, l] = v
            r[l, k] = v
    for i in range(1, n + 1):
        r[i, i] = 1.0


def power(x, p):
    if p == 1:
        return x
    if p == 2:
        return x * x
    if p == -1:
        return 1 / x
    if p == 0.5:
        return math.sqrt(x) if x >= 0 else NAN
    if x < 0 and p != int(p):
        return NAN
    return math.pow(x, p)


# ---- The analysis: groups arranged, the model, the order --------------------


def arranged(R, items, reversed_):
    """The grouped items' block of R in group order, reverse-keyed items
    reflected (the signs of their rows and columns reversed)."""
    k = len(items)
    m = [[R[items[u]][items[v]] for v in range(k)] for u in range(k)]
    for u in range(k):
        if reversed_[u]:
            for v in range(k):
                if v != u:
                    m[u][v] = flip(m[u][v])
                    m[v][u] = flip(m[v][u])
    return m


def model(R, groups, niter, residuals):
    """The model's arrays, as the report's named arrays hold them."""
    items = [i for g in groups for i in g["items"]]
    rev = [b for g in groups for b in g["reversed"]]
    ni, nf = len(items), len(groups)
    first, last, at = [], [], 1
    for g in groups:
        first.append(at)
        at += len(g["items"])
        last.append(at - 1)
    block = arranged(R, items, rev)

    def extended():
        r = Mat(ni + nf)
        for u in range(ni):
            for v in range(ni):
                r[u + 1, v + 1] = block[u][v]
        return r

    size = [float(len(g["items"])) for g in groups]
    if len(set(items)) < len(items):
        # Groups that share items: no model; each group's alpha is the
        # routine's on the group's own items, and there is no omega.
        alpha = []
        for g in groups:
            k = len(g["items"])
            r = Mat(k + 1)
            own = arranged(R, g["items"], g["reversed"])
            for u in range(k):
                for v in range(k):
                    r[u + 1, v + 1] = own[u][v]
            alpha += mimm(r, [1], [k], k, 1, -1)[0]
        return {"alpha": [a if s > 1 else NAN for a, s in zip(alpha, size)], "omega": [NAN] * nf,
                "size": size}, items
    # niter 0: no iteration, and omega from the input diagonal (the routine
    # is asked for no iteration with a negative count, which keeps omega).
    observed = extended()
    mimm(observed, first, last, ni, nf, -1)
    r = extended()
    alpha, omega = mimm(r, first, last, ni, nf, niter if niter > 0 else -1)
    # A group of one item has no alpha and no omega.
    out = {
        "alpha": [a if k > 1 else NAN for a, k in zip(alpha, size)],
        "omega": [w if k > 1 else NAN for w, k in zip(omega, size)],
        "size": size,
        "composites_observed": [observed[ni + g, ni + h] for g in range(1, nf + 1) for h in range(1, nf + 1)],
        "composites": [r[ni + g, ni + h] for g in range(1, nf + 1) for h in range(1, nf + 1)],
        "loadings": [r[u, ni + g] for u in range(1, ni + 1) for g in range(1, nf + 1)],
        "communality": [r[u, u] for u in range(1, ni + 1)],
        "reversed": [1.0 if b else 0.0 for b in rev],
    }
    if residuals:
        resid(r, last, ni, nf)
        out["residuals"] = [r[u, v] for u in range(1, ni + 1) for v in range(1, ni + 1)]
    return out, items


def to_mat(R):
    n = len(R)
    r = Mat(n)
    for i in range(n):
        for j in range(n):
            r[i + 1, j + 1] = R[i][j]
    return r


def chained(R, first=0, reflect=()):
    n = len(R)
    r = to_mat(R)
    rflt(r, [i + 1 for i in reflect], n)
    order, _ = ordr(r, n, first)
    rrdr(r, order, n)
    return order, [r[i, j] for i in range(1, n + 1) for j in range(1, n + 1)]


def proportionality(R, whole, ipow):
    n = len(R)
    r = to_mat(R)
    prop(r, n, 1 if whole else 0, ipow)
    return [r[i, j] for i in range(1, n + 1) for j in range(1, n + 1)]


# ---- The item analysis (docs/item-analysis.md) -------------------------------


def alpha_of(k, trace, total):
    """k/(k-1) (1 - tr V / 1'V1)."""
    if k < 2:
        return NAN
    return reported(k / (k - 1) * (1 - trace / total))


def reported(x):
    return x if math.isfinite(x) else NAN


def row_sums(V):
    """V1, each row summed in ascending order."""
    out = []
    for row in V:
        s = 0.0
        for x in row:
            s += x
        out.append(s)
    return out


def total(V):
    """1'V1: the row sums V1 added in ascending order."""
    s = 0.0
    for x in row_sums(V):
        s += x
    return s


def trace(V):
    s = 0.0
    for i in range(len(V)):
        s += V[i][i]
    return s


def inverse_diagonal(R):
    """The diagonal of R's inverse through its Cholesky factor L (R = L L'),
    column by column of the identity: forward, then back substitution, each
    sum in ascending order. None when R is not positive definite."""
    k = len(R)
    L = [[0.0] * k for _ in range(k)]
    for j in range(k):
        s = R[j][j]
        for p in range(j):
            s -= L[j][p] * L[j][p]
        if not s > 0:
            return None
        L[j][j] = math.sqrt(s)
        for i in range(j + 1, k):
            t = R[i][j]
            for p in range(j):
                t -= L[i][p] * L[j][p]
            L[i][j] = t / L[j][j]
    out = []
    for c in range(k):
        y = [0.0] * k
        for i in range(k):
            t = 1.0 if i == c else 0.0
            for p in range(i):
                t -= L[i][p] * y[p]
            y[i] = t / L[i][i]
        x = [0.0] * k
        for i in reversed(range(k)):
            t = y[i]
            for p in range(i + 1, k):
                t -= L[p][i] * x[p]
            x[i] = t / L[i][i]
        out.append(x[c])
    return out


def g6_of(R):
    """Guttman's lambda 6: 1 - sum(1 - smc_i) / 1'R1, smc_i = 1 - 1/(R^-1)_ii."""
    d = inverse_diagonal(R)
    if d is None:
        return NAN  # not positive definite: not computed here
    u = 0.0
    for v in d:
        u += 1 - (1 - 1 / v)
    return reported(1 - u / total(R))


def full_inverse(R):
    """R's inverse as inverse_diagonal forms it: column c's rows c and below
    from column c of the identity (entry (a, b) from column min(a, b)).
    None when R is not positive definite."""
    k = len(R)
    L = [[0.0] * k for _ in range(k)]
    for j in range(k):
        s = R[j][j]
        for p in range(j):
            s -= L[j][p] * L[j][p]
        if not s > 0:
            return None
        L[j][j] = math.sqrt(s)
        for i in range(j + 1, k):
            t = R[i][j]
            for p in range(j):
                t -= L[i][p] * L[j][p]
            L[i][j] = t / L[j][j]
    A = [[0.0] * k for _ in range(k)]
    for c in range(k):
        y = [0.0] * k
        for i in range(c, k):
            t = 1.0 if i == c else 0.0
            for p in range(c, i):
                t -= L[i][p] * y[p]
            y[i] = t / L[i][i]
        x = [0.0] * k
        for i in reversed(range(c, k)):
            t = y[i]
            for p in range(i + 1, k):
                t -= L[p][i] * x[p]
            x[i] = t / L[i][i]
        for i in range(c, k):
            A[i][c] = A[c][i] = x[i]
    return A


def root(x):
    """sqrt, NaN below 0 as C's."""
    return math.sqrt(x) if x >= 0 else NAN


def median(values):
    srt = sorted(values)
    h = len(srt) // 2
    return srt[h] if len(srt) % 2 else (srt[h - 1] + srt[h]) / 2


def lambda2_of(W):
    """((1'W1 - tr W) + sqrt(k/(k-1) * sum of squares off the diagonal,
    column by column)) / 1'W1."""
    k = len(W)
    if k < 2:
        return NAN
    off = 0.0
    for j in range(k):
        for i in range(k):
            if i != j:
                off += W[i][j] * W[i][j]
    t = total(W)
    return reported(((t - trace(W)) + math.sqrt(k / (k - 1) * off)) / t)


def var_r_of(R):
    """The variance of the pairs' correlations (i < j, j ascending), divisor pairs - 1."""
    k = len(R)
    if k < 3:
        return NAN
    pairs = k * (k - 1) / 2
    s = 0.0
    for j in range(1, k):
        for i in range(j):
            s += R[i][j]
    mean = s / pairs
    ss = 0.0
    for j in range(1, k):
        for i in range(j):
            e = R[i][j] - mean
            ss += e * e
    return reported(ss / (pairs - 1))


def three_item_model(W, n, covariances):
    """The one-factor model of three items where it reproduces W exactly
    (the product of the three covariances above 0): W times (n-1)/n for
    covariances with n, l_1 = sqrt(w12 w13 / w23) and so on. None otherwise."""
    if covariances and n >= 2:
        c = (n - 1) / n
        W = [[x * c for x in row] for row in W]
    w12, w13, w23 = W[0][1], W[0][2], W[1][2]
    if not w12 * w13 * w23 > 0:
        return None
    l = [math.sqrt(w12 * w13 / w23), math.sqrt(w12 * w23 / w13), math.sqrt(w13 * w23 / w12)]
    if w12 < 0:
        l[1] = -l[1]
    if w13 < 0:
        l[2] = -l[2]
    u = [W[i][i] - l[i] * l[i] for i in range(3)]
    s = 0.0
    for x in l:
        s += x
    if s < 0:
        l = [-x for x in l]
        s = -s
    unique = 0.0
    for x in u:
        unique += x
    return {"omega_total": s * s / (s * s + unique), "loading_1f": l, "unique_1f": u}


def group_figures(V, R, n):
    """The group's figures and its items' from V (covariances, or None) and
    R (correlations, unit diagonal), n respondents (0 unknown)."""
    k = len(R)
    out = {}
    tR = total(R)
    out["std_alpha"] = alpha_of(k, float(k), tR)
    out["raw_alpha"] = alpha_of(k, trace(V), total(V)) if V is not None else NAN
    if k >= 2:
        off = []
        for j in range(1, k):
            for i in range(j):
                off.append(R[i][j])
        # (1'R1 - k) / (k (k - 1)), 1'R1 as total() adds it.
        rbar = (tR - k) / (k * (k - 1))
        srt = sorted(off)
        h = len(srt) // 2
        out["average_r"] = rbar
        out["median_r"] = srt[h] if len(srt) % 2 else (srt[h - 1] + srt[h]) / 2
        out["signal_noise"] = reported(k * rbar / (1 - rbar))
        out["g6"] = g6_of(R)
    else:
        out["average_r"] = out["median_r"] = out["signal_noise"] = out["g6"] = NAN
    # The standard error of the raw alpha where there is one, else of the
    # standardised alpha.
    W = V if V is not None else R
    a = out["raw_alpha"] if V is not None else out["std_alpha"]
    out["alpha_se"] = NAN
    if k >= 2 and n >= 2 and math.isfinite(a):
        t, tr = total(W), trace(W)
        sq = 0.0
        for j in range(k):
            for i in range(k):
                sq += W[i][j] * W[j][i]
        rs = 0.0
        for x in row_sums(W):
            rs += x * x
        q = 2 * k * k / ((k - 1) * (k - 1) * t * t * t) * (t * (sq + tr * tr) - 2 * tr * rs)
        out["alpha_se"] = reported(math.sqrt(q / n)) if q >= 0 else NAN
    items = []
    rR = row_sums(R)
    rV = row_sums(V) if V is not None else None
    for i in range(k):
        it = {}
        it["std_r"] = reported(rR[i] / math.sqrt(tR))
        # The rest's variance as the whole's less the item's:
        # (1'R1 - 2 (R1)_i) + 1, and (1'V1 - 2 (V1)_i) + V_ii.
        rest_std = tR - 2 * rR[i] + 1
        it["std_alpha_if_deleted"] = alpha_of(k - 1, float(k - 1), rest_std)
        it["raw_r"] = it["r_drop"] = it["alpha_if_deleted"] = NAN
        if V is not None:
            vi = V[i][i]
            tV = total(V)
            it["raw_r"] = reported(rV[i] / math.sqrt(vi * tV))
            if k >= 2:
                rest = tV - 2 * rV[i] + vi
                it["r_drop"] = reported((rV[i] - vi) / math.sqrt(vi * rest))
                it["alpha_if_deleted"] = alpha_of(k - 1, trace(V) - vi, rest)
        elif k >= 2:
            it["r_drop"] = reported((rR[i] - 1) / math.sqrt(rest_std))
        items.append(it)
    out["items"] = items
    more_figures(V, R, n, out)
    return out


def more_figures(V, R, n, out):
    """lambda 2, var_r, the three-item model, r_cor and the figures without
    each item, in the orders of docs/item-analysis.md."""
    k = len(R)
    W = V if V is not None else R
    out["lambda2"] = lambda2_of(W)
    out["var_r"] = var_r_of(R)
    model = three_item_model(W, n, V is not None) if k == 3 else None
    out["omega_total"] = model["omega_total"] if model else NAN
    A = full_inverse(R) if k >= 2 else None
    smc = [0.0] * k
    if A is not None:
        smc = [min(max(1 - 1 / A[i][i], 0.0), 1.0) for i in range(k)]
    smc_sum = 0.0
    for x in smc:
        smc_sum += x
    tR, rR = total(R), row_sums(R)
    tW, rW, trW = total(W), row_sums(W), trace(W)
    sqW = 0.0
    for j in range(k):
        for i in range(k):
            sqW += W[i][j] * W[i][j]
    off_square = 0.0
    for j in range(k):
        for i in range(k):
            if i != j:
                off_square += W[i][j] * W[i][j]
    pair_sum = 0.0
    for j in range(1, k):
        for i in range(j):
            pair_sum += R[i][j]
    pairs = k * (k - 1) / 2
    centre = pair_sum / pairs if k >= 2 else NAN
    pair_square = 0.0
    for j in range(1, k):
        for i in range(j):
            e = R[i][j] - centre
            pair_square += e * e
    for i, it in enumerate(out["items"]):
        it["r_cor"] = reported(((rR[i] - 1) + smc[i]) / root((tR - k) + smc_sum)) if A is not None else NAN
        it["loading_1f"] = model["loading_1f"][i] if model else NAN
        it["unique_1f"] = model["unique_1f"][i] if model else NAN
        for key in ("g6_if_deleted", "average_r_if_deleted", "signal_noise_if_deleted", "alpha_se_if_deleted",
                    "var_r_if_deleted", "median_r_if_deleted", "lambda2_if_deleted"):
            it[key] = NAN
        if k < 3:
            continue
        kr = k - 1
        rest_std = (tR - 2 * rR[i]) + 1
        ar = (rest_std - kr) / (kr * (kr - 1))
        it["average_r_if_deleted"] = reported(ar)
        it["signal_noise_if_deleted"] = reported(kr * ar / (1 - ar))
        if A is not None:
            u = 0.0
            for j in range(k):
                if j != i:
                    d = A[j][j] - A[j][i] * A[j][i] / A[i][i]
                    v = 1 - 1 / d
                    u += 1 - (min(max(v, 0.0), 1.0) if math.isfinite(v) else 1.0)
            it["g6_if_deleted"] = reported(1 - u / rest_std)
        vi = W[i][i]
        column_square = 0.0
        for j in range(k):
            column_square += W[j][i] * W[j][i]
        row_square = 0.0
        for j in range(k):
            if j != i:
                e = rW[j] - W[j][i]
                row_square += e * e
        t = (tW - 2 * rW[i]) + vi
        tr = trW - vi
        sq = (sqW - 2 * column_square) + vi * vi
        if n >= 2:
            q = 2 * kr * kr / ((kr - 1) * (kr - 1) * t * t * t) * (t * (sq + tr * tr) - 2 * tr * row_square)
            it["alpha_se_if_deleted"] = reported(math.sqrt(q / n)) if q >= 0 else NAN
        off_rest = off_square - 2 * (column_square - vi * vi)
        it["lambda2_if_deleted"] = reported(((t - tr) + math.sqrt(kr / (kr - 1) * off_rest)) / t)
        if k >= 4:
            s_, dev = 0.0, 0.0
            for j in range(k):
                if j != i:
                    x = R[j][i]
                    s_ += x
                    dev += (x - centre) * (x - centre)
            rest_pairs = kr * (kr - 1) / 2
            shift = (pair_sum - s_) / rest_pairs - centre
            it["var_r_if_deleted"] = reported(((pair_square - dev) - rest_pairs * (shift * shift)) / (rest_pairs - 1))
        it["median_r_if_deleted"] = median([R[a][b] for b in range(1, k) for a in range(b) if a != i and b != i])


MAX_DECIMALS = 6


def decimal_places(x, start=0):
    """The fewest places, at least START, of X as a decimal number (the
    double nearest to an integer over 10^places, that integer below 2^31),
    or -1 past MAX_DECIMALS."""
    for d in range(start, MAX_DECIMALS + 1):
        y = float(round(x * float(10 ** d)))
        if abs(y) < 2.0 ** 31 and y / float(10 ** d) == x:
            return d
    return -1


def scale_moments(cols, items, rev):
    """The scale's n, mean and sd and each item's raw_r from the scores, as
    docs/item-analysis.md orders them. Each respondent's score is
    (s + c r) / m, m the group's items answered, s the sum of the answered
    scores (a reverse-keyed one subtracted), r the reversed ones answered,
    c = lo + hi; with every score a decimal of at most MAX_DECIMALS places,
    the scores are integers in units of 10^-D (D the most places of any)
    and the sums per m of s, r, their squares and products, and per item of
    x, x^2, x s, x r, are exact integers. The finish takes m in increasing
    order: within each m the sum of squares from its integer form, then
    the spread of the m's means in doubles."""
    places = 0
    for i in items:
        for x in cols[i]:
            if not math.isnan(x):
                d = decimal_places(x, places)
                assert d >= 0, "the cases hold decimal scores only"
                places = d
    unit = float(10 ** places)
    seen = [x for i in items for x in cols[i] if not math.isnan(x)]
    C = round(min(seen) * unit) + round(max(seen) * unit)
    fields = ("n", "s", "r", "ss", "sr", "rr", "x", "xx", "xs", "xr")
    scale = {}
    item = [dict() for _ in items]
    for p in range(len(cols[0])):
        s = r = m = 0
        for i, rv in zip(items, rev):
            x = cols[i][p]
            if math.isnan(x):
                continue
            m += 1
            X = round(x * unit)
            if rv:
                s -= X
                r += 1
            else:
                s += X
        if m == 0:
            continue
        t = scale.setdefault(m, dict.fromkeys(fields, 0))
        for key, v in (("n", 1), ("s", s), ("r", r), ("ss", s * s), ("sr", s * r), ("rr", r * r)):
            t[key] += v
        for u, i in enumerate(items):
            x = cols[i][p]
            if math.isnan(x):
                continue
            X = round(x * unit)
            e = item[u].setdefault(m, dict.fromkeys(fields, 0))
            for key, v in (("n", 1), ("s", s), ("r", r), ("ss", s * s), ("sr", s * r), ("rr", r * r),
                           ("x", X), ("xx", X * X), ("xs", X * s), ("xr", X * r)):
                e[key] += v

    def cell(w, m, is_item, reflected):
        n = float(w["n"])
        md = float(m)
        T = w["s"] + C * w["r"]
        Q = w["ss"] + 2 * C * w["sr"] + C * C * w["rr"]
        out = {"n": n, "sum_y": float(T) / md / unit, "mean_y": float(T) / (n * md) / unit,
               "yy": float(w["n"] * Q - T * T) / (n * md * md) / (unit * unit)}
        if is_item:
            X, P = w["x"], w["xs"] + C * w["xr"]
            if reflected:
                P, X = C * T - P, C * w["n"] - w["x"]
            out["x"] = float(X) / unit
            out["mean_x"] = float(X) / n / unit
            out["xy"] = float(w["n"] * P - X * T) / (n * md) / (unit * unit)
        return out

    cells = [cell(scale[m], m, False, False) for m in sorted(scale)]
    n = 0.0
    total = 0.0
    for e in cells:
        n += e["n"]
        total += e["sum_y"]
    mean = sd = NAN
    if n >= 1:
        mean = total / n
    if n >= 2:
        within = between = 0.0
        for e in cells:
            within += e["yy"]
            between += e["n"] * ((e["mean_y"] - mean) * (e["mean_y"] - mean))
        sd = math.sqrt(max((within + between) / (n - 1), 0.0))
    raw_r = []
    for u, rv in enumerate(rev):
        ic = [cell(item[u][m], m, True, rv) for m in sorted(item[u])]
        N = sum(item[u][m]["n"] for m in item[u])
        X = sum(item[u][m]["x"] for m in item[u])
        XX = sum(item[u][m]["xx"] for m in item[u])
        ni = sx = sy = 0.0
        for e in ic:
            ni += e["n"]
            sx += e["x"]
            sy += e["sum_y"]
        if not ni > 0:
            raw_r.append(NAN)
            continue
        mx, my = sx / ni, sy / ni
        xy = yy = 0.0
        for e in ic:
            xy += e["xy"] + e["n"] * ((e["mean_x"] - mx) * (e["mean_y"] - my))
            yy += e["yy"] + e["n"] * ((e["mean_y"] - my) * (e["mean_y"] - my))
        xx = float(N * XX - X * X) / ni / (unit * unit)
        raw_r.append(reported(xy / math.sqrt(xx * yy)) if xx * yy > 0 else NAN)
    return int(n), mean, sd, raw_r


# ---- Ordinal items: polychoric and tetrachoric correlations ------------------
# The two-step estimator of docs/item-analysis.md computed apart from the
# core's: the thresholds from Python's own normal quantile (statistics'
# NormalDist), the bivariate normal distribution function by Gauss-Legendre
# quadrature of its derivative in rho on the arcsine scale (numpy), not by
# Owen's T, and each pair's correlation by bisection of the likelihood's
# score to an interval below 1e-13. The core gives its root on a grid of
# 2^-34 (within 2.9e-11 of it), so its correlations are held to these
# within ORDINAL_TOLERANCE, and the figures computed from them in single
# precision within SINGLE_TOLERANCE (a correlation within 1e-10 rounds to
# the same single-precision value or the next one, 6e-8 away).

ORDINAL_TOLERANCE = 1e-10
SINGLE_TOLERANCE = 5e-7

_NODES, _WEIGHTS = np.polynomial.legendre.leggauss(24)
_PANELS = 8


def normal_cdf(x):
    if x == math.inf:
        return 1.0
    if x == -math.inf:
        return 0.0
    return 0.5 * math.erfc(-x / math.sqrt(2))


def bvn(h, k, rho):
    """P(X <= h, Y <= k) of the standard bivariate normal with correlation
    rho: Phi(h) Phi(k) plus the integral over r from 0 to rho of its density,
    with r = sin(t), in panels of Gauss-Legendre points."""
    if h == -math.inf or k == -math.inf:
        return 0.0
    if h == math.inf:
        return normal_cdf(k)
    if k == math.inf:
        return normal_cdf(h)
    top = math.asin(rho)
    edges = np.linspace(0.0, top, _PANELS + 1)
    total = 0.0
    for a, b in zip(edges[:-1], edges[1:]):
        t = (b - a) / 2 * _NODES + (a + b) / 2
        s, c = np.sin(t), np.cos(t)
        f = np.exp(-(h * h - 2 * h * k * s + k * k) / (2 * c * c))
        total += (b - a) / 2 * float(np.dot(_WEIGHTS, f))
    return normal_cdf(h) * normal_cdf(k) + total / (2 * math.pi)


def bvn_density(h, k, rho):
    if math.isinf(h) or math.isinf(k):
        return 0.0
    q = 1 - rho * rho
    return math.exp(-(h * h - 2 * rho * h * k + k * k) / (2 * q)) / (2 * math.pi * math.sqrt(q))


def ordinal_thresholds(col):
    """An item's categories (its distinct scores, increasing) and thresholds."""
    answers = [x for x in col if not math.isnan(x)]
    cats = sorted(set(answers))
    normal = statistics.NormalDist()
    cuts, below = [], 0
    for c in cats[:-1]:
        below += answers.count(c)
        cuts.append(normal.inv_cdf(below / len(answers)))
    return cats, cuts


def ordinal_pair(a, b, ta, tb, correct):
    """The maximum-likelihood correlation of items a and b (columns) over
    the respondents who answered both, their thresholds held fixed."""
    ca, cuts_a = ta
    cb, cuts_b = tb
    table = [[0.0] * len(cb) for _ in ca]
    for x, y in zip(a, b):
        if not (math.isnan(x) or math.isnan(y)):
            table[ca.index(x)][cb.index(y)] += 1
    table = [[v if v > 0 else correct for v in row] for row in table]
    h = [-math.inf] + cuts_a + [math.inf]
    k = [-math.inf] + cuts_b + [math.inf]

    def score(rho):
        F = [[bvn(x, y, rho) for y in k] for x in h]
        D = [[bvn_density(x, y, rho) for y in k] for x in h]
        total = 0.0
        for i in range(len(ca)):
            for j in range(len(cb)):
                if table[i][j] == 0:
                    continue
                p = F[i + 1][j + 1] - F[i][j + 1] - F[i + 1][j] + F[i][j]
                dp = D[i + 1][j + 1] - D[i][j + 1] - D[i + 1][j] + D[i][j]
                total += table[i][j] * dp / p
        return total

    # Within (-0.95, 0.95) every cell's probability is well above the
    # quadrature's rounding (the cases' estimates lie there).
    lo, hi = -0.95, 0.95
    assert score(lo) > 0 > score(hi), "the root lies within (-0.95, 0.95)"
    while hi - lo > 1e-13:
        mid = (lo + hi) / 2
        if score(mid) > 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def ordinal_matrix(cols, correct=0.0):
    n = len(cols)
    t = [ordinal_thresholds(c) for c in cols]
    r = [[1.0] * n for _ in range(n)]
    for j in range(n):
        for i in range(j):
            r[i][j] = r[j][i] = ordinal_pair(cols[i], cols[j], t[i], t[j], correct)
    return r


# ---- Inputs and options ------------------------------------------------------


class Data:
    """What an input holds once read: names; R, the correlations the model,
    the order and the item analysis take; V, covariances or None; C, the
    correlations of the order and correlate; the score columns, if any; n."""


def load(kind, path, input_options):
    d = Data()
    scores = input_options.get("input") == "scores"
    if scores:
        kind = "csv"
    d.cols = None
    d.n = input_options.get("n", 0)
    d.index_base = input_options.get("index_base", 1)
    if kind == "matrix" or (kind == "csv" and not scores and is_matrix_csv(path, input_options)):
        names, x = read_matrix_csv(path) if kind == "csv" else read_table(path)
        d.names = names
        d.R, d.V = checked_matrix(x)
        d.C = d.RI = d.R
        if d.V is not None:
            k = len(d.V)
            d.RI = [[1.0 if i == j else d.V[i][j] / math.sqrt(d.V[i][i] * d.V[j][j]) for j in range(k)]
                    for i in range(k)]
        return d
    if kind == "frame":
        # A frame is read as its CSV export is: its twin PATH.csv.
        kind, path = "csv", path + ".csv"
    if kind == "csv" and input_options.get("input") != "cor":
        d = scores_data(d, *read_scores_csv(path, input_options))
    else:
        names, rows = read_table(path)
        d = scores_data(d, names, [[row[j] for row in rows] for j in range(len(names))])
    if input_options.get("correlation", "pearson") != "pearson":
        # Every figure from the polychoric (tetrachoric) matrix, as from a
        # correlation matrix: no covariances, no figure of the raw scores.
        d.R = d.C = d.RI = ordinal_matrix(d.cols, input_options.get("correct", 0.0))
        d.V = d.cols = None
    return d


NA_TEXTS = ["NA", "N/A", "#N/A", "NaN", "null", "NULL", ".", "-"]
IDENTIFIERS = {"id", "respondent", "response id", "case", "participant", "subject", "record", "serial", "index",
               "unnamed: 0"}


def read_scores_csv(path, io):
    """A file of item scores as the reading rules take it: a preamble of
    skip_rows lines, the missing texts (na) and codes (missing), text
    answers recoded, and the columns that hold no items left out:
    identifiers, text, constant and empty columns; items and exclude
    choosing columns by name. Returns the items' names and columns."""
    with open(os.path.join(HERE, path), newline="") as f:
        lines = f.read().splitlines()[io.get("skip_rows", 0):]
    rows = list(csv.reader(lines))
    header, body = rows[0], rows[1:]
    na = set(io.get("na", NA_TEXTS))
    missing = io.get("missing", [])
    missing = set(missing if isinstance(missing, list) else [missing])
    recode = io.get("recode", {})
    if isinstance(recode, str):
        recode = dict(pair.rsplit("=", 1) for pair in recode.split(","))
    recode = {k.strip().lower(): float(v) for k, v in recode.items()}

    def value(text):
        t = text.strip()
        if t == "" or t in na:
            return NAN
        if t.lower() in recode:
            return recode[t.lower()]
        try:
            x = float(t)
        except ValueError:
            return t
        return NAN if x in missing else x

    cols = [[value(row[j]) for row in body] for j in range(len(header))]
    # Logical columns (TRUE and FALSE in any case) are scored 0 and 1,
    # unless a recode scores those words itself.
    if "true" not in recode and "false" not in recode:
        for j, col in enumerate(cols):
            answers = [x for x in col if not (isinstance(x, float) and math.isnan(x))]
            if answers and all(isinstance(x, str) and x.strip().lower() in ("true", "false") for x in answers):
                cols[j] = [x if isinstance(x, float) else float(x.strip().lower() == "true") for x in col]
    chosen = io.get("items")
    names, out = [], []
    for j, name in enumerate(header):
        if j == 0 and name == "":
            continue  # row names
        col = cols[j]
        if chosen is not None:
            if name not in chosen:
                continue
        else:
            answers = [x for x in col if not (isinstance(x, float) and math.isnan(x))]
            if name.lower() in IDENTIFIERS or not answers or any(isinstance(x, str) for x in answers) \
                    or len(set(answers)) == 1 or name in io.get("exclude", []):
                continue
        names.append(name)
        out.append(col)
    return names, out


def scores_data(d, names, cols):
    d.names = names
    d.cols = cols
    d.V, d.C = scores_moments(cols)
    d.R = standardised(d.V)
    # The item analysis's correlations: cov_ij / sqrt(var_i var_j), as
    # docs/item-analysis.md gives them, not kept within [-1, 1].
    k = len(cols)
    d.RI = [[1.0 if i == j else d.V[i][j] / math.sqrt(d.V[i][i] * d.V[j][j]) for j in range(k)]
            for i in range(k)]
    d.n = len(cols[0])
    return d


def is_matrix_csv(path, io):
    with open(os.path.join(HERE, path), newline="") as f:
        rows = list(csv.reader(f.read().splitlines()[io.get("skip_rows", 0):]))
    if rows[0][0] == "" and len(rows) - 1 == len(rows[0]) - 1:
        return True
    k = len(rows[0])
    if len(rows) - 1 != k:
        return False
    try:
        x = [[float(v) for v in row] for row in rows[1:]]
    except ValueError:
        return False
    return all(abs(x[i][i] - 1) <= 1e-12 for i in range(k)) or all(
        x[i][j] == x[j][i] for i in range(k) for j in range(k))


def parse_groups(given, names):
    """Groups as text (the command's syntax, 1-based positions) or as
    structure (0-based positions): a list of {name, items, reversed}."""
    def item(token):
        if token in names:
            return names.index(token)
        return int(token) - 1

    if isinstance(given, list):
        return [{"name": g["name"],
                 "items": [names.index(i) if isinstance(i, str) else i for i in g["items"]],
                 "reversed": g.get("reversed", [False] * len(g["items"]))} for g in given]
    groups = []
    for token in given.split(","):
        if "=" in token:
            name, token = token.split("=", 1)
            groups.append({"name": name, "items": [], "reversed": []})
        elif not groups:
            groups.append({"name": token, "items": [], "reversed": []})
        g = groups[-1]
        reversed_ = token.startswith("-") and token not in names
        if reversed_:
            token = token[1:]
        if token not in names and "-" in token:
            a, b = token.split("-", 1)
            span = range(item(a), item(b) + 1)
        else:
            span = [item(token)]
        for i in span:
            g["items"].append(i)
            g["reversed"].append(reversed_)
    return groups


# ---- One case's arrays -------------------------------------------------------


def arrays(d, analysis, options):
    base = d.index_base
    if analysis == "correlate":
        return {"matrix": [x for row in d.C for x in row]}
    if analysis == "prop":
        p = options.get("power", 1)
        ipow = round(float(p) * 100)
        m = proportionality(d.R, options.get("whole", False), ipow)
        if len(d.R) == 2 and not options.get("whole", False):
            # Two items, each pair's own entries left out: both profiles are
            # empty, and the coefficient is NaN whatever the routine's
            # rounding remainders give.
            m[1] = m[2] = NAN
        return {"matrix": m}
    if analysis == "order":
        first = options.get("first", None)
        ifirst = 0 if first is None else (first + 1 if isinstance(first, int) else d.names.index(first) + 1)
        reflect = [d.names.index(x) if isinstance(x, str) else x for x in options.get("reflect", [])]
        order, m = chained(d.R, ifirst, reflect)
        return {"order": [float(o - 1 + base) for o in order], "matrix": m}
    groups = parse_groups(options["groups"], d.names)
    out, items = model(d.R, groups, options.get("niter", 10), analysis == "report")
    out["model_items"] = [float(i + base) for i in items]
    out["model_groups"] = [float(g + base) for g, gr in enumerate(groups) for _ in gr["items"]]
    grouped = set(items)
    out["ungrouped"] = [float(i + base) for i in range(len(d.names)) if i not in grouped]
    if analysis == "report":
        order, _ = chained(d.C)
        out["order"] = [float(o - 1 + base) for o in order]
    item_analysis(d, groups, out)
    return out


# The figures beside psych's older ones: the group's and each item's.
NEW_GROUP = ("lambda2", "var_r", "omega_total")
NEW_ITEM = ("r_cor", "g6_if_deleted", "average_r_if_deleted", "signal_noise_if_deleted", "alpha_se_if_deleted",
            "var_r_if_deleted", "median_r_if_deleted", "lambda2_if_deleted", "loading_1f", "unique_1f")


def item_analysis(d, groups, out):
    per_group = {k: [] for k in ("raw_alpha", "g6", "average_r", "median_r", "signal_noise", "alpha_se",
                                 "group_n", "group_mean", "group_sd") + NEW_GROUP}
    per_item = {k: [] for k in ("raw_r", "std_r", "r_drop", "alpha_if_deleted", "std_alpha_if_deleted")
                + NEW_ITEM}
    for g in groups:
        items, rev = g["items"], g["reversed"]
        V = arranged(d.V, items, rev) if d.V is not None else None
        R = arranged(d.RI, items, rev)
        n = d.n
        score = None
        if d.cols is not None:
            score = scale_moments(d.cols, items, rev)
            n = score[0]
        fig = group_figures(V, R, n)
        for k in ("raw_alpha", "g6", "average_r", "median_r", "signal_noise", "alpha_se") + NEW_GROUP:
            per_group[k].append(fig[k])
        per_group["group_n"].append(float(n) if n > 0 else NAN)
        per_group["group_mean"].append(score[1] if score is not None else NAN)
        per_group["group_sd"].append(score[2] if score is not None else NAN)
        for u, it in enumerate(fig["items"]):
            if score is not None:
                it["raw_r"] = score[3][u]
            for k in per_item:
                per_item[k].append(it[k])
    out.update(per_group)
    out.update(per_item)
    if d.cols is not None:
        out["item_mean"] = [item_moments(col)[0] for col in d.cols]
        out["item_sd"] = [item_moments(col)[1] for col in d.cols]
        for name, f in (("item_n", lambda v: float(len(v))),
                        ("item_min", lambda v: float(min(v))),
                        ("item_max", lambda v: float(max(v)))):
            out[name] = [f([exact(x) for x in col if not math.isnan(x)]) for col in d.cols]
        out["item_missing"] = [float(sum(1 for x in col if math.isnan(x))) for col in d.cols]


# ---- The cases ---------------------------------------------------------------
# case(NAME, INPUT, INPUT_OPTIONS, ANALYSIS, OPTIONS, [(ARRAY, INDEX), ...]):
# each array entry's value computed above. error(..., "STATUS ARGUMENT ITEM
# COLUMN"): written by hand, beside the rule of docs/rules.md it holds.
# The options are kept as the JSON text the file holds.

CASES = []


def case(name, input_, input_options, analysis, options, checks):
    CASES.append(("value", name, input_, input_options, analysis, options, checks))


def error(name, input_, input_options, analysis, options, expected):
    CASES.append(("error", name, input_, input_options, analysis, options, expected))


def other(name, input_, input_options, analysis, options, checks):
    """Checks of what was read and warned of: [(CHECK, EXPECTED), ...],
    written by hand from the rules, as errors are."""
    CASES.append(("other", name, input_, input_options, analysis, options, checks))


HARMAN = "csv:../../examples/data/harman24.csv"
HARMAN_GROUPS = "spatial=1-4,verbal=5-9,speed=10-13,memory=14-19,mathematical reasoning=20-24"


def G(groups, **more):
    """The options of a report: the groups and any other keys, as JSON text."""
    return json.dumps(dict(groups=groups, **more))
case('harman24_report', HARMAN, '{}', 'report', G(HARMAN_GROUPS),
     [('alpha', 0), ('alpha', 1), ('alpha', 2), ('alpha', 3), ('alpha', 4), ('omega', 0), ('omega', 1), ('omega', 2), ('omega', 3), ('omega', 4), ('composites_observed', 1), ('composites', 1), ('composites', 24), ('loadings', 0), ('communality', 23), ('residuals', 1), ('residuals', 574), ('order', 0), ('order', 23)]),
case('harman24_niter0', HARMAN, '{}', 'model', G(HARMAN_GROUPS, niter=0),
     [('omega', 0), ('omega', 1), ('omega', 2), ('omega', 3), ('omega', 4), ('composites', 1), ('composites_observed', 1), ('loadings', 6)]),
case('harman24_niter100', HARMAN, '{}', 'model', G(HARMAN_GROUPS, niter=100),
     [('omega', 0), ('omega', 4), ('composites', 2)]),
case('harman24_ungrouped', HARMAN, '{}', 'report', '{"groups": "spatial=1-4,verbal=5-9"}',
     [('alpha', 0), ('omega', 1), ('residuals', 1), ('ungrouped', 0), ('order', 0)]),
case('four_matrix', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('alpha', 0), ('alpha', 1), ('raw_alpha', 0), ('omega', 0), ('composites_observed', 1), ('composites', 1), ('loadings', 0), ('residuals', 1)]),
case('four_structured_reversed', 'matrix:four.csv', '{}', 'report', '{"groups": [{"name": "x", "items": [0, "b"], "reversed": [false, true]}, {"name": "y", "items": [3, 2]}]}',
     [('alpha', 0), ('alpha', 1), ('omega', 1), ('loadings', 0), ('model_items', 2), ('residuals', 1)]),
case('four_text_reversed', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,-b,y=d,c"}',
     [('alpha', 0), ('alpha', 1), ('omega', 1), ('loadings', 0), ('model_items', 2), ('residuals', 1)]),
case('four_covariances', 'matrix:four_cov.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('alpha', 0), ('alpha', 1), ('raw_alpha', 0), ('raw_alpha', 1), ('omega', 0), ('composites', 1), ('residuals', 1)]),
case('four_cov_csv', 'csv:four_cov.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('alpha', 0), ('raw_alpha', 0), ('raw_alpha', 1)]),
case('four_off_by_1e-13', 'matrix:four_1e-13.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('alpha', 0), ('residuals', 6), ('residuals', 9)]),
case('four_off_by_1e-13_csv', 'csv:four_1e-13.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('residuals', 6), ('residuals', 9)]),
case('four_order', 'matrix:four.csv', '{}', 'order', '{"first": 2, "reflect": ["b"]}',
     [('order', 0), ('order', 1), ('order', 3), ('matrix', 1)]),
case('four_prop_half', 'matrix:four.csv', '{}', 'prop', '{"power": 0.5}',
     [('matrix', 1), ('matrix', 2), ('matrix', 7)]),
case('four_prop_whole_text_power', 'matrix:four.csv', '{}', 'prop', '{"power": "2", "whole": true}',
     [('matrix', 1), ('matrix', 11)]),
case('scores_report', 'scores:scores.csv', '{}', 'report', '{"groups": "p=p1,p2,p3,q=q1,q2,q3"}',
     [('alpha', 0), ('alpha', 1), ('raw_alpha', 0), ('raw_alpha', 1), ('omega', 0), ('composites_observed', 1), ('composites', 1), ('residuals', 1)]),
case('satact_raw_alpha', 'csv:../../examples/data/satact.csv', '{}', 'model', '{"groups": "ability=ACT,SATV,SATQ"}',
     [('alpha', 0), ('raw_alpha', 0), ('omega', 0)]),
case('scores_csv_correlate', 'csv:scores.csv', '{}', 'correlate', '{}',
     [('matrix', 1), ('matrix', 3), ('matrix', 29)]),
case('scores_correlate', 'scores:scores.csv', '{}', 'correlate', '{}',
     [('matrix', 1), ('matrix', 3), ('matrix', 29)]),
case('two_prop_leave_pair_out', 'matrix:two.csv', '{}', 'prop', '{}',
     [('matrix', 0), ('matrix', 1)]),
case('two_prop_whole', 'matrix:two.csv', '{}', 'prop', '{"whole": true, "power": 2}',
     [('matrix', 1)]),
case('four_single_item_groups', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,y=b,z=c,d"}',
     [('alpha', 0), ('omega', 0), ('omega', 2), ('composites', 1)]),
case('four_index_base_0', 'matrix:four.csv', '{"index_base": 0}', 'report', '{"groups": "x=a,b,y=c,d"}',
     [('order', 0), ('model_items', 3)]),
# The item analysis: the figures of docs/item-analysis.md, from scores with
# gaps (q1 and q3 each miss one answer), from a covariance matrix with its
# n, and from a correlation matrix with its n.
GROUP_FIGURES = ["raw_alpha", "g6", "average_r", "median_r", "signal_noise", "alpha_se", "group_n"]
ITEM_FIGURES = ["raw_r", "std_r", "r_drop", "alpha_if_deleted", "std_alpha_if_deleted"]
case('scores_item_analysis', 'scores:scores.csv', '{}', 'report', G("p=p1,p2,p3,q=q1,q2,q3"),
     [(a, g) for a in GROUP_FIGURES + ["group_mean", "group_sd"] for g in (0, 1)]
     + [(a, u) for a in ITEM_FIGURES for u in (0, 3, 5)]
     + [(a, i) for a in ("item_n", "item_missing", "item_mean", "item_sd", "item_min", "item_max")
        for i in (0, 3)])
# (Its correlations, with gaps, are not positive definite: no g6 here.)
case('scores_item_analysis_reversed', 'scores:scores.csv', '{}', 'report', G("all=p1,p2,p3,-q1,-q2,-q3"),
     [(a, 0) for a in GROUP_FIGURES + ["group_mean", "group_sd", "alpha"] if a != "g6"]
     + [(a, u) for a in ITEM_FIGURES for u in (0, 3)])
case('four_cov_item_analysis', 'matrix:four_cov.csv', '{"n": 50}', 'report', G("x=a,b,y=c,d"),
     [(a, g) for a in GROUP_FIGURES for g in (0, 1)] + [(a, u) for a in ITEM_FIGURES for u in (0, 3)])
case('harman24_item_analysis', HARMAN, '{"n": 145}', 'model', G(HARMAN_GROUPS),
     [(a, g) for a in ("average_r", "median_r", "signal_noise", "alpha_se", "group_n", "raw_alpha")
      for g in (0, 3)] + [("g6", g) for g in range(5)]
     + [(a, u) for a in ("std_r", "r_drop", "std_alpha_if_deleted", "raw_r") for u in (0, 23)])
case('satact_item_analysis', 'csv:../../examples/data/satact.csv', '{}', 'report', G("ability=ACT,SATV,SATQ"),
     [(a, 0) for a in GROUP_FIGURES + ["group_mean", "group_sd"]]
     + [(a, u) for a in ITEM_FIGURES for u in (0, 2)]
     + [(a, 5) for a in ("item_n", "item_missing", "item_mean", "item_sd")])

# The figures beside psych's older ones: lambda 2, var_r, r_cor and the
# figures without each item; omega_total and the loadings where three
# items fit the one-factor model exactly.
DROP_FIGURES = ["g6_if_deleted", "average_r_if_deleted", "signal_noise_if_deleted", "alpha_se_if_deleted",
                "median_r_if_deleted", "lambda2_if_deleted"]
case('satact_more_figures', 'csv:../../examples/data/satact.csv', '{}', 'report', G("ability=ACT,SATV,SATQ"),
     [(a, 0) for a in ("lambda2", "var_r", "omega_total")]
     + [(a, u) for a in ["r_cor", "loading_1f", "unique_1f"] + DROP_FIGURES for u in (0, 2)])
case('scores_more_figures', 'scores:scores.csv', '{}', 'report', G("p=p1,p2,p3,q=q1,q2,q3"),
     [(a, g) for a in ("lambda2", "var_r", "omega_total") for g in (0, 1)]
     + [(a, u) for a in ["r_cor", "loading_1f"] + DROP_FIGURES for u in (1, 4)])
case('four_cov_more_figures', 'matrix:four_cov.csv', '{"n": 50}', 'report', G("x=a,b,c,d"),
     [("lambda2", 0), ("var_r", 0)]
     + [(a, u) for a in ["r_cor", "var_r_if_deleted"] + DROP_FIGURES for u in (0, 3)])
case('harman24_more_figures', HARMAN, '{"n": 145}', 'report', G(HARMAN_GROUPS),
     [(a, g) for a in ("lambda2", "var_r") for g in (0, 1, 4)]
     + [(a, u) for a in ["r_cor", "var_r_if_deleted"] + DROP_FIGURES for u in (0, 5, 23)])

# The reader's options, on a survey tool's export (frames/survey.csv): an
# id, a country, a gender, a date, four items with -9 for no answer (q4
# reverse-keyed), one answered in words, an unanswered comment and a
# constant wave number.
LIKERT = {"Strongly disagree": 1, "Disagree": 2, "Neutral": 3, "Agree": 4, "Strongly agree": 5}
SURVEY = "csv:frames/survey.csv"
SURVEY_GROUPS = "att=q1,q2,q3,-q4,q5"
CLEAN = json.dumps({"missing": [-9], "recode": LIKERT})
LEFT_OUT = "id:identifier,country:text,gender:text,submitted:text,comment:empty,wave:constant"
case('survey_missing_recode', SURVEY, CLEAN, 'report', G(SURVEY_GROUPS),
     [("raw_alpha", 0), ("alpha", 0), ("std_r", 4), ("item_n", 0), ("item_missing", 0), ("item_mean", 4),
      ("item_sd", 4), ("item_max", 3)])
# Identifiers, text, constant and empty columns are left out, with a note;
# the -9s are no answer; the words are scored. Warnings: fewer than 30
# answers; q1 and q4 reach a communality of 1 (their communalities are
# those computed above); q1 and -q4 correlate beyond 0.95, and the
# one-factor model gives one of them a unique variance below 0.
other('survey_missing_recode', SURVEY, CLEAN, 'report', G(SURVEY_GROUPS),
      [("left_out", LEFT_OUT), ("items", "q1,q2,q3,q4,q5"), ("warnings", "few_answers,heywood,heywood,item_rest_above_1,item_rest_above_1,near_duplicate,one_factor")])
# recode as the command's text; -9 as a missing text instead of a code.
RECODE_TEXT = ",".join(f"{k}={v}" for k, v in LIKERT.items())
case('survey_na_recode_text', SURVEY, json.dumps({"na": ["-9"], "recode": RECODE_TEXT}), 'report', G(SURVEY_GROUPS),
     [("raw_alpha", 0), ("item_n", 0), ("item_mean", 0)])
# Without missing, -9 is a score, far outside the other answers: a
# missing_code warning names it.
case('survey_items_codes_kept', SURVEY, json.dumps({"items": ["q1", "q2", "q3"]}), 'report', G("att=q1,q2,q3"),
     [("raw_alpha", 0), ("item_min", 0), ("item_mean", 2)])
other('survey_items_codes_kept', SURVEY, json.dumps({"items": ["q1", "q2", "q3"]}), 'report', G("att=q1,q2,q3"),
      [("items", "q1,q2,q3"), ("warnings", "few_answers,missing_code")])
case('survey_exclude', SURVEY, json.dumps({"missing": [-9], "exclude": ["q5"]}), 'report', G("att=q1,q2,q3,-q4"),
     [("raw_alpha", 0), ("r_drop", 3)])
other('survey_exclude', SURVEY, json.dumps({"missing": [-9], "exclude": ["q5"]}), 'report', G("att=q1,q2,q3,-q4"),
      [("items", "q1,q2,q3,q4")])
# A preamble of two lines before the header.
case('preamble_skip_rows', 'csv:preamble.csv', '{"skip_rows": 2}', 'correlate', '{}', [("matrix", 1), ("matrix", 29)])
# input settles what a square file holds: four.csv's rows as scores.
case('four_as_scores', 'csv:four.csv', '{"input": "scores"}', 'correlate', '{}', [("matrix", 1), ("matrix", 11)])

# Whole data frames: the same survey as a frame (an integer id, a text
# country, a gender factor, a date-time, an unanswered text column, a
# constant whole number), read as its export is, with the same results.
SURVEY_FRAME = "frame:frames/survey"
case('survey_frame', SURVEY_FRAME, CLEAN, 'report', G(SURVEY_GROUPS),
     [("raw_alpha", 0), ("alpha", 0), ("std_r", 4), ("item_n", 0), ("item_mean", 4), ("item_sd", 4)])
other('survey_frame', SURVEY_FRAME, CLEAN, 'report', G(SURVEY_GROUPS),
      [("left_out", LEFT_OUT), ("items", "q1,q2,q3,q4,q5"), ("warnings", "few_answers,heywood,heywood,item_rest_above_1,item_rest_above_1,near_duplicate,one_factor")])
# Without missing, the frame's -9s are scores: a missing_code warning
# names them (and fewer than 30 answers; no communality reaches 1, no pair
# correlates beyond 0.95, no item-rest correlation is negative).
RECODED = json.dumps({"recode": LIKERT})
case('survey_frame_codes_kept', SURVEY_FRAME, RECODED, 'report', G(SURVEY_GROUPS),
     [("raw_alpha", 0), ("item_min", 0)])
other('survey_frame_codes_kept', SURVEY_FRAME, RECODED, 'report', G(SURVEY_GROUPS),
      [("warnings", "few_answers,missing_code")])
# A frame as R holds one (row names; a factor of text answers, ordered; a
# logical always TRUE; one never answered; one answered), its twin as write.csv writes
# it; -9 once as a code. The row names are the export's first column, left
# out as such.
WELLBEING = "frame:frames/wellbeing"
WELL = json.dumps({"missing": -9, "recode": LIKERT})
case('wellbeing_frame', WELLBEING, WELL, 'report', G("mood=mood1-mood3,outlook"),
     [("raw_alpha", 0), ("average_r", 0), ("alpha_se", 0), ("item_n", 1), ("item_mean", 3), ("item_sd", 1)])
other('wellbeing_frame', WELLBEING, WELL, 'report', G("mood=mood1-mood3,outlook"),
      [("left_out", "column 1:row_names,country:text,sex:text,started:text,consented:constant,followup:empty"),
       ("items", "mood1,mood2,mood3,outlook,smoker")])
# A logical column is scored 0 for FALSE and 1 for TRUE, in a frame as in
# its export.
case('wellbeing_logical_item', WELLBEING, WELL, 'report', G("mood=mood1-mood3,outlook,smoker"),
     [("raw_alpha", 0), ("alpha", 0), ("item_n", 4), ("item_mean", 4), ("item_sd", 4)])
# Without recode the factor of words is a text column, left out: a group
# that names it is an error of the data that says why the column was left
# out (Left-out columns in groups).
error('wellbeing_factor_not_recoded', WELLBEING, '{"missing": -9}', 'report', G("mood=mood1-mood3,outlook"),
      'data groups -1 -1')

# Groups that share items (p2 in both), of item scores: each group's item
# analysis is the group's alone; the chained order is there as ever.
SHARED = G("p=p1,p2,p3,mixed=p2,-q1,-q2")
case('scores_shared_items', 'scores:scores.csv', '{}', 'report', SHARED,
     [("alpha", 0), ("alpha", 1), ("omega", 1), ("raw_alpha", 0), ("raw_alpha", 1), ("alpha_se", 1),
      ("group_n", 1), ("std_r", 3), ("raw_r", 0), ("model_items", 3), ("order", 0)])
# A one-item group of item scores: no alpha, raw alpha, omega or standard
# error; its item keeps its loadings, and the other group its figures.
# n given with item scores, which count their own respondents: a warning, and n is not used.
other('scores_n_ignored', 'scores:scores.csv', '{"n": 50}', 'report', G("p=p1,p2,p3,q=q1,q2,q3"),
      [("warnings", "few_answers,heywood,n_ignored,near_duplicate,one_factor")])
case('scores_one_item_group', 'scores:scores.csv', '{}', 'report', G("p=p1,p2,p3,q=q2"),
     [("alpha", 1), ("raw_alpha", 1), ("omega", 1), ("alpha_se", 1), ("raw_alpha", 0), ("alpha", 0),
      ("loadings", 7), ("communality", 3)])

# Symmetry: mirrored entries must agree to ten digits; the first pair that differs, column by column, is named.
error('asymmetric', 'matrix:four_asymmetric.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
      'data r 2 1'),
# Impossible values: a correlation outside [-1, 1] is refused.
error('correlation_above_1', 'matrix:four_r12.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
      'data r 3 2'),
# Impossible values: every diagonal entry must be positive.
error('diagonal_zero', 'matrix:four_diag0.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d"}',
      'data r 1 1'),
# Constant and empty columns are left out with a note, from memory as from
# a file; a group that names one is an error saying why it was left out.
error('constant_item_in_a_group', 'scores:scores_constant.csv', '{}', 'report', '{"groups": "g=p1,p2,p3"}',
      'data groups -1 -1'),
# Iterations: a whole number from 0 to 100000; anything else is refused, naming the cap.
error('niter_above_cap', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d", "niter": 100001}',
      'usage niter -1 -1'),
error('niter_huge', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d", "niter": 100000000.0}',
      'usage niter -1 -1'),
error('niter_negative', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d", "niter": -1}',
      'usage niter -1 -1'),
# Iterations: a whole number; a fraction is a value of the wrong kind.
error('niter_fraction', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d", "niter": 2.5}',
      'type niter -1 -1'),
# Power: a whole number of hundredths; as a number, p * 100 must be whole to rounding.
error('power_off_grid', 'matrix:four.csv', '{}', 'prop', '{"power": 0.123}',
      'usage power -1 -1'),
# Power: as text its digits decide: 0.505 is refused.
error('power_text_off_grid', 'matrix:four.csv', '{}', 'prop', '{"power": "0.505"}',
      'usage power -1 -1'),
# Power: not 0.
error('power_zero', 'matrix:four.csv', '{}', 'prop', '{"power": 0}',
      'usage power -1 -1'),
# Power: at most 167772.16 in size.
error('power_too_large', 'matrix:four.csv', '{}', 'prop', '{"power": 167772.17}',
      'usage power -1 -1'),
# Unknown options: an option the core does not know is refused, naming it.
error('unknown_option', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,b,y=c,d", "nitre": 3}',
      'usage nitre -1 -1'),
# Groups: an item is a name or a position of the input.
error('unknown_item', 'matrix:four.csv', '{}', 'report', '{"groups": "x=a,zz"}',
      'usage groups -1 -1'),
# Groups that share items: each its own alpha; no model, so no omega.
case('groups_share_items', 'matrix:four.csv', '{}', 'report', '{"groups": [{"name": "x", "items": [0, 1]}, {"name": "y", "items": [1, 2]}]}',
     [('alpha', 0), ('alpha', 1), ('omega', 0), ('omega', 1), ('model_items', 2)])
# Listed twice: an item listed twice in one group is refused.
error('item_twice_in_a_group', 'matrix:four.csv', '{}', 'report', '{"groups": [{"name": "x", "items": [0, 1, "a"]}]}',
      'usage groups 0 -1')
# Groups: a position must lie among the items (0-based in structure).
error('position_outside', 'matrix:four.csv', '{}', 'report', '{"groups": [{"name": "x", "items": [0, 4]}]}',
      'usage groups -1 -1'),
# Groups: report and model need them.
error('no_groups', 'matrix:four.csv', '{}', 'report', '{}',
      'usage groups -1 -1'),
# correlate: the correlation matrix of item scores; a matrix has none.
error('correlate_a_matrix', 'matrix:four.csv', '{}', 'correlate', '{}',
      'data input -1 -1'),
# n: the respondents behind a matrix, 1 or more; 0 is refused (leave n out when unknown).
error('n_zero', 'matrix:four.csv', '{"n": 0}', 'report', '{"groups": "x=a,b,y=c,d"}',
      'usage n -1 -1'),
# Unknown options: the reader's options are the input keys only.
error('unknown_input_option', 'matrix:four.csv', '{"niter": 3}', 'report', '{"groups": "x=a,b,y=c,d"}',
      'usage niter -1 -1'),


# ---- Ordinal items ----------------------------------------------------------
# Polychoric and tetrachoric correlations of ordinal/items.csv (three items
# of two categories, three of three to five, some missing): the estimates
# within ORDINAL_TOLERANCE of those computed above, the figures of the
# model from them within SINGLE_TOLERANCE.
ORDINAL = "csv:ordinal/items.csv"
T, S = ORDINAL_TOLERANCE, SINGLE_TOLERANCE
case('ordinal_polychoric', ORDINAL, '{"correlation": "polychoric"}', 'correlate', '{}',
     [('matrix', 1, T), ('matrix', 5, T), ('matrix', 15, T), ('matrix', 22, T), ('matrix', 29, T)])
case('ordinal_tetrachoric', ORDINAL, '{"correlation": "tetrachoric", "items": ["b1", "b2", "b3"]}', 'correlate', '{}',
     [('matrix', 1, T), ('matrix', 2, T), ('matrix', 5, T)])
# correct: added to each empty cell of a pair's table (b3 and q3, q1 and
# q3, q2 and q3 have some), so b1 and b2's estimate is as without it.
case('ordinal_correct', ORDINAL, '{"correlation": "polychoric", "correct": 0.5}', 'correlate', '{}',
     [('matrix', 1, T), ('matrix', 17, T), ('matrix', 23, T), ('matrix', 29, T)])
# Ordinal alpha and omega: every figure from the polychoric matrix.
case('ordinal_alpha', ORDINAL, '{"correlation": "polychoric"}', 'report', '{"groups": "b=b1,b2,b3,q=q1,q2,q3"}',
     [('alpha', 0, S), ('alpha', 1, S), ('omega', 0, S), ('omega', 1, S), ('loadings', 0, S), ('residuals', 1, S)])
# Tetrachoric correlations take items of two categories: q1, the first
# of three, is refused by name.
error('ordinal_tetrachoric_three', ORDINAL, '{"correlation": "tetrachoric"}', 'correlate', '{}',
      'data correlation 3 -1')
# Polychoric ones take up to ten categories: b has eleven.
error('ordinal_eleven', 'csv:ordinal/eleven.csv', '{"correlation": "polychoric"}', 'correlate', '{}',
      'data correlation 1 -1')


# ---- Figures whose last bits the docs leave open -------------------------------
# A figure that docs/item-analysis.md defines but whose order of sums it
# leaves open is named in OPEN_ORDER (the figure: the orders it could
# take), and each of its rows that the orders give different bits for in
# DISPUTED ((case, array, index)); those rows are written to pending.tsv,
# which no runner reads, until the docs settle the order. None is open now.
OPEN_ORDER = {}
DISPUTED = set()


# The checks of what was read and warned of (warnings, left_out, items),
# and data frames as inputs, wait in pending.tsv until every front end's
# runner reads them.
OTHER_CHECKS_PENDING = False
FRAMES_PENDING = False


# ---- Writing and checking ----------------------------------------------------

HEADER = ["case", "input", "input_options", "analysis", "options", "check", "index", "expected"]


def rows():
    """The rows of cases.tsv, and those of pending.tsv."""
    out, pending = [], []
    for kind, name, input_, io, analysis, options, checks in CASES:
        if kind == "error":
            row = [name, input_, io, analysis, options, "error", "", checks]
            (pending if FRAMES_PENDING and input_.startswith("frame:") else out).append(row)
            continue
        if kind == "other":
            for check, expected in checks:
                row = [name, input_, io, analysis, options, check, "", expected]
                (pending if OTHER_CHECKS_PENDING or (FRAMES_PENDING and input_.startswith("frame:")) else out).append(row)
            continue
        k, path = input_.split(":", 1)
        d = load(k, path, json.loads(io))
        a = arrays(d, analysis, json.loads(options))
        for array, index, *tolerance in checks:
            expected = hexbits(a[array][index]) + "".join(f"~{t:g}" for t in tolerance)
            row = [name, input_, io, analysis, options, array, str(index), expected]
            wait = (name, array, index) in DISPUTED or (FRAMES_PENDING and input_.startswith("frame:"))
            (pending if wait else out).append(row)
    return out, pending


# The item analysis of these cases' item scores, for psych::alpha() to
# compare with (psych_check.R): each group's data (the items read, as the
# reader leaves them, keyed as given) and what the figures above give.
PSYCH = ["scores_item_analysis", "scores_item_analysis_reversed", "satact_item_analysis",
         "survey_missing_recode", "wellbeing_frame"]


def psych_figures():
    out = []
    for kind, name, input_, io, analysis, options, checks in CASES:
        if kind != "value" or name not in PSYCH:
            continue
        k, path = input_.split(":", 1)
        d = load(k, path, json.loads(io))
        a = arrays(d, analysis, json.loads(options))
        groups = parse_groups(json.loads(options)["groups"], d.names)
        at = 0
        for g, gr in enumerate(groups):
            size = len(gr["items"])
            figure = lambda key: None if math.isnan(a[key][g]) else a[key][g]
            item = lambda key: [None if math.isnan(x) else x for x in a[key][at:at + size]]
            out.append({
                "case": name, "group": gr["name"],
                "data": {d.names[i]: [None if math.isnan(x) else x for x in d.cols[i]] for i in gr["items"]},
                "reversed": [d.names[i] for i, r in zip(gr["items"], gr["reversed"]) if r],
                "figures": {key: figure(key) for key in ("raw_alpha", "g6", "average_r", "median_r", "signal_noise",
                                                          "alpha_se", "group_n", "group_mean", "group_sd")},
                "std_alpha": group_figures(None, arranged(d.RI, gr["items"], gr["reversed"]), 0)["std_alpha"],
                "items": {key: item(key) for key in ("raw_r", "std_r", "r_drop", "alpha_if_deleted",
                                                      "std_alpha_if_deleted")},
            })
            at += size
    return out


def main(argv):
    if "--psych" in argv:
        json.dump(psych_figures(), sys.stdout)
        return 0
    made, pending = rows()
    files = (("cases.tsv", made), ("pending.tsv", pending))
    if "--check" in argv:
        return max(check(os.path.join(HERE, name), rows_) for name, rows_ in files)
    for name, rows_ in files:
        path = os.path.join(HERE, name)
        with open(path, "w", newline="") as f:
            f.write("\t".join(HEADER) + "\n")
            for r in rows_:
                f.write("\t".join(r) + "\n")
        print(f"{path}: {len(rows_)} rows")
    return 0


def check(path, made):
    if True:
        with open(path, newline="") as f:
            have = [r for r in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)]
        if have[0] != HEADER:
            print(f"{path}: the header is not {HEADER}")
            return 1
        have = have[1:]
        bad = 0
        for i in range(max(len(have), len(made))):
            h = have[i] if i < len(have) else None
            m = made[i] if i < len(made) else None
            if h != m:
                bad += 1
                print(f"line {i + 2}: the file has {h}\n        computed {m}")
        print(f"{len(made)} rows computed, {bad} differ from {path}")
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
