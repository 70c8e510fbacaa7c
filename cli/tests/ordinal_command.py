#!/usr/bin/python3
"""The polychoric and tetrachoric correlations of tests/cases/ordinal/items.csv
as the vorlan command gives them, against tests/cases/ordinal/bits.tsv.

bits.tsv records the command's bits so that the R, Python and npm packages
can be held to them (their tests read the same file); this check keeps the
file and the command together. The correlations' accuracy is tested
elsewhere (against a quadrature in the core's tests, against psych and
lavaan in CI's psych stage).

    ordinal_command.py VORLAN SOURCE_DIR           # checks
    ordinal_command.py VORLAN SOURCE_DIR --write   # writes bits.tsv
"""
import json
import os
import struct
import subprocess
import sys

# (correlation, items): each a run of `vorlan correlate`.
RUNS = [("polychoric", "b1,b2,b3,q1,q2,q3"), ("tetrachoric", "b1,b2,b3")]


def bits(x):
    return "0x" + struct.pack(">d", x).hex()


def rows(vorlan, fixture, threads):
    out = []
    for kind, items in RUNS:
        run = subprocess.run([vorlan, "correlate", fixture, "--items", items, "--correlation", kind, "--format",
                              "json", "--threads", str(threads)], capture_output=True, text=True, check=True)
        m = json.loads(run.stdout)["matrix"]
        for j in range(len(m)):
            for i in range(j):
                out.append(f"{kind}\t{items}\t{i}\t{j}\t{bits(m[i][j])}")
    return out


def main():
    vorlan, source = sys.argv[1], sys.argv[2]
    folder = os.path.join(source, "tests", "cases", "ordinal")
    fixture = os.path.join(folder, "items.csv")
    made = rows(vorlan, fixture, 1)
    if rows(vorlan, fixture, 5) != made:
        sys.exit("the bits differ between 1 and 5 threads")
    path = os.path.join(folder, "bits.tsv")
    lines = ["correlation\titems\ti\tj\tbits"] + made
    if "--write" in sys.argv:
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return
    with open(path) as f:
        kept = f.read().splitlines()
    if kept != lines:
        for a, b in zip(kept, lines):
            if a != b:
                print(f"bits.tsv: {a}\ncommand:  {b}")
        sys.exit("bits.tsv is not what the command gives")
    print(f"{len(made)} correlations as bits.tsv records them, at 1 and 5 threads")


main()
