#!/usr/bin/python3
"""The respondents' scale scores of `vorlan scores`, and the scales' mean and
sd of `vorlan report`, against the same figures computed here with numpy
from the data themselves.

    scores_command.py VORLAN SCRATCH_DIR
"""
import csv
import io
import json
import os
import subprocess
import sys

import numpy as np

VORLAN, SCRATCH = sys.argv[1], sys.argv[2]
os.makedirs(SCRATCH, exist_ok=True)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([VORLAN, *args], capture_output=True, text=True)


def write_csv(path, x, names, ids=None, id_header=""):
    with open(path, "w") as f:
        head = ([id_header] if ids is not None else []) + names
        f.write(",".join(head) + "\n")
        for r, row in enumerate(x):
            cells = ["" if np.isnan(v) else repr(float(v)) if v != int(v) else str(int(v)) for v in row]
            f.write(",".join(([ids[r]] if ids is not None else []) + cells) + "\n")


def expected(x, groups, total=False, impute="none", least=None):
    """Each respondent's score per group: reverse-keyed x as lo + hi - x over
    the group's range; a missing answer filled with the item's mean or
    median with imputation; no score below LEAST answers."""
    if least is None:
        least = 1 if impute == "none" else 0
    out = np.full((x.shape[0], len(groups)), np.nan)
    for g, (items, rev) in enumerate(groups):
        block = x[:, items].copy()
        lo, hi = np.nanmin(block), np.nanmax(block)
        answered = (~np.isnan(block)).sum(axis=1)
        if impute != "none":
            fill = np.nanmean(block, axis=0) if impute == "mean" else np.nanmedian(block, axis=0)
            block = np.where(np.isnan(block), fill, block)
        block[:, rev] = lo + hi - block[:, rev]
        s = np.nansum(block, axis=1)
        count = (~np.isnan(block)).sum(axis=1)
        score = s if total else s / np.maximum(count, 1)
        score[(answered < least) | (count == 0)] = np.nan
        out[:, g] = score
    return out


def read_scores(text):
    rows = list(csv.reader(io.StringIO(text)))
    head, body = rows[0], rows[1:]
    ids = [r[0] for r in body]
    values = np.array([[float(c) if c != "" else np.nan for c in r[1:]] for r in body])
    return head, ids, values


def same(a, b, tol=1e-12):
    return a.shape == b.shape and np.array_equal(np.isnan(a), np.isnan(b)) and np.nanmax(np.abs(a - b)) <= tol


# A small fixture: 40 respondents, 6 items on 1 to 5 (one item never higher
# than 4, so that the group's range is not every item's), some missing, a
# respondent with no answer to the first group.
rng = np.random.default_rng(7)
x = rng.integers(1, 6, size=(40, 6)).astype(float)
x[:, 2] = np.minimum(x[:, 2], 4)
x[rng.random(x.shape) < 0.15] = np.nan
x[3, 0:3] = np.nan
names = ["a1", "a2", "a3", "b1", "b2", "b3"]
groups = [([0, 1, 2], [False, True, False]), ([3, 4, 5], [False, False, True])]
groups_text = "first=a1,-a2,a3,second=b1,b2,-b3"
ids = [f"r{i:02d}" for i in range(40)]
plain = os.path.join(SCRATCH, "plain.csv")
named = os.path.join(SCRATCH, "named.csv")
with_id = os.path.join(SCRATCH, "with_id.csv")
write_csv(plain, x, names)
write_csv(named, x, names, ids, "")
write_csv(with_id, x, names, [str(1000 + i) for i in range(40)], "id")

cases = [
    ("means", [], {}),
    ("totals", ["--total"], {"total": True}),
    ("mean imputed", ["--impute", "mean"], {"impute": "mean"}),
    ("median imputed", ["--impute", "median"], {"impute": "median"}),
    ("two answers at least", ["--min-answers", "2"], {"least": 2}),
    ("imputed, one answer at least", ["--impute", "mean", "--min-answers", "1"], {"impute": "mean", "least": 1}),
]
for what, flags, how in cases:
    p = run("scores", plain, "--groups", groups_text, *flags)
    check(p.returncode == 0, f"{what}: exit status {p.returncode}: {p.stderr}")
    if p.returncode != 0:
        continue
    head, got_ids, got = read_scores(p.stdout)
    check(head == ["", "first", "second"], f"{what}: header {head}")
    check(got_ids == [str(i + 1) for i in range(40)], f"{what}: rows numbered from 1")
    check(same(got, expected(x, groups, **how)), f"{what}: scores differ from numpy's")

# Row names and an identifier column go first, under their header.
for path, first, want in [(named, "", ids), (with_id, "id", [str(1000 + i) for i in range(40)])]:
    p = run("scores", path, "--groups", groups_text)
    head, got_ids, got = read_scores(p.stdout)
    check(head[0] == first and got_ids == want, f"{path}: identifiers {head[0]!r} {got_ids[:3]}")
    check(same(got, expected(x, groups)), f"{path}: scores")

# -o writes the file; JSON carries the same scores.
out = os.path.join(SCRATCH, "out.csv")
p = run("scores", named, "--groups", groups_text, "-o", out)
check(p.returncode == 0 and open(out).read() == run("scores", named, "--groups", groups_text).stdout, "-o FILE")
p = run("scores", named, "--groups", groups_text, "--format", "json")
j = json.loads(p.stdout)["scores"]
values = np.array([[np.nan if v is None else v for v in r] for r in j["values"]])
check(j["ids"] == ids and j["kind"] == "mean" and same(values, expected(x, groups)), "JSON scores")

# Mistakes: one line naming the flag, exit status 2, no output file left behind.
for what, args, flag in [
    ("unknown impute", ["--impute", "mode"], "--impute"),
    ("text format", ["--format", "text"], "--format"),
    ("unknown item", ["--groups", "g=zz"], "--groups"),
]:
    gone = os.path.join(SCRATCH, "gone.csv")
    argv = ["scores", plain] + (["--groups", groups_text] if "--groups" not in args else []) + args + ["-o", gone]
    p = run(*argv)
    last = p.stderr.splitlines()[-1] if p.stderr else ""
    check(p.returncode == 2 and last.startswith("vorlan: " + flag) and not os.path.exists(gone),
          f"{what}: status {p.returncode}, {p.stderr!r}")
cor = os.path.join(SCRATCH, "cor.csv")
with open(cor, "w") as f:
    f.write("a,b,c\n1,0.5,0.4\n0.5,1,0.3\n0.4,0.3,1\n")
p = run("scores", cor, "--groups", "g=a,b,c")
check(p.returncode == 1 and "item scores" in p.stderr, f"a matrix: {p.returncode} {p.stderr!r}")

# The scales' mean and sd of a file too large to keep every score
# (120,000 x 60): formed as the file is read, the same bits at one thread
# and at every thread, and equal to numpy's.
n, k = 120000, 60
big = rng.integers(1, 6, size=(n, k)).astype(float)
big[rng.random(big.shape) < 0.05] = np.nan
path = os.path.join(SCRATCH, "big.csv")
with open(path, "w") as f:
    f.write(",".join(f"q{i + 1}" for i in range(k)) + "\n")
    text = np.char.mod("%d", np.nan_to_num(big, nan=-1).astype(int))
    lines = [",".join(row) for row in text]
    f.write("\n".join(lines).replace("-1", "") + "\n")
big_groups = [(list(range(30)), [False] * 30), (list(range(30, 60)), [True] + [False] * 29)]
reports = []
for threads in ["1", "0"]:
    p = run("report", path, "--groups", "a=1-30,b=-31,32-60", "--format", "json", "--threads", threads)
    check(p.returncode == 0, f"large file: {p.stderr}")
    reports.append(json.loads(p.stdout)["groups"])
want = expected(big, big_groups)
for g in range(2):
    m, s = reports[0][g]["mean"], reports[0][g]["sd"]
    check(m is not None and s is not None, "large file: mean and sd given")
    check(abs(m - np.nanmean(want[:, g])) < 1e-12 and abs(s - np.nanstd(want[:, g], ddof=1)) < 1e-12,
          f"large file: group {g} mean {m} sd {s}")
    check(reports[0][g]["mean"] == reports[1][g]["mean"] and reports[0][g]["sd"] == reports[1][g]["sd"],
          "large file: the same bits at one thread and at all")

# Two halves of that file read as one carry their rows only up to the
# limit: the scale scores are refused (exit status 1), no file is left.
halves = [os.path.join(SCRATCH, f"half{h}.csv") for h in (1, 2)]
header = ",".join(f"q{i + 1}" for i in range(k)) + "\n"
for h, part in enumerate((lines[: n // 2], lines[n // 2:])):
    with open(halves[h], "w") as f:
        f.write(header + "\n".join(part).replace("-1", "") + "\n")
gone = os.path.join(SCRATCH, "gone.csv")
p = run("scores", *halves, "--groups", "a=1-30", "-o", gone)
check(p.returncode == 1 and "one at a time" in p.stderr and not os.path.exists(gone),
      f"several large files: {p.returncode} {p.stderr!r}")

print("scores_command:", "FAILED" if failures else "ok", f"({len(failures)} failures)")
sys.exit(1 if failures else 0)
