"""Each group's standardised alpha from a correlation matrix, computed here
with numpy from the CSV and its groups file, k / (k - 1) * (1 - k / sum(R)),
and compared with the lines a host printed (standard input), in the groups'
order; the routines round alpha to single precision, hence the tolerance.

    alphas.py MATRIX.csv GROUPS_FILE < printed
"""
import csv
import sys

import numpy as np

with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
names = rows[0][1:]
r = np.array([[float(v) for v in row[1:]] for row in rows[1:]])
groups = []
with open(sys.argv[2]) as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            groups.append(line.split(":", 1)[1].split())
expected = []
for items in groups:
    at = [names.index(i) for i in items]
    k = len(at)
    expected.append(k / (k - 1) * (1 - k / r[np.ix_(at, at)].sum()))
printed = [float(line) for line in sys.stdin if line.strip()]
if len(printed) != len(expected) or not np.allclose(printed, expected, rtol=0, atol=1e-6):
    sys.exit(f"alphas: printed {printed}, numpy {expected}")
print("alphas as numpy's:", " ".join(f"{a:.6f}" for a in expected))
