"""Writes the JSON report of vorlan.reliability() for a CSV of item scores.

    python_report.py SCORES.csv GROUPS OUT.json

GROUPS is written as for the command's --groups with names
('agree=-A1,A2,conscientious=C1,-C4'). The data go in as a pandas DataFrame
with nullable Float64 columns, so that missing answers are pd.NA.
"""
import re
import sys
import warnings

import pandas as pd

import vorlan

csv, groups_text, out = sys.argv[1:]
groups: dict[str, list[str]] = {}
for part in groups_text.split(","):
    m = re.fullmatch(r"([^=]+)=(.+)", part)
    if m:
        name, part = m.groups()
        groups[name] = []
    groups[name].append(part)
with warnings.catch_warnings():
    warnings.simplefilter("ignore", vorlan.VorlanWarning)
    result = vorlan.reliability(pd.read_csv(csv).astype("Float64"), groups)
with open(out, "w") as f:
    f.write(result.to_json())
