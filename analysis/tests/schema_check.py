"""Every kind of JSON result validates against docs/report.schema.json: the
command's --format json on each analysis and input kind, and the C API's
vorlan_result_json on scores and matrices from memory (through ctypes).

usage: schema_check.py VORLAN_COMMAND LIBVORLAN_ANALYSIS SOURCE_DIR WORK_DIR
Exits 77 (skipped) when the jsonschema module is missing.
"""
import csv
import ctypes
import json
import math
import os
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("jsonschema is not installed (Debian: python3-jsonschema)")
    sys.exit(77)

command, library, source, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
data = os.path.join(source, "examples", "data")
with open(os.path.join(source, "docs", "report.schema.json")) as f:
    schema = json.load(f)
validator = jsonschema.Draft202012Validator(schema)
checked = 0


def check(label, text):
    global checked
    doc = json.loads(text)
    errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
    for e in errors:
        print(f"{label}: {'/'.join(map(str, e.path))}: {e.message}")
    if errors:
        sys.exit(1)
    checked += 1
    return doc


def run(label, *args):
    out = subprocess.run([command, *args, "--format", "json"], capture_output=True, text=True)
    if out.returncode != 0:
        print(f"{label}: exit {out.returncode}: {out.stderr}")
        sys.exit(1)
    return check(label, out.stdout)


# A covariance matrix: the spatial tests of harman24.csv scaled by standard
# deviations 1, 2, 3, 4.
with open(os.path.join(data, "harman24.csv")) as f:
    rows = list(csv.reader(f))
names = rows[0][1:5]
sd = [1, 2, 3, 4]
cov_path = os.path.join(work, "spatial_cov.csv")
with open(cov_path, "w") as f:
    f.write(",".join(['""'] + names) + "\n")
    for i in range(4):
        f.write(",".join([names[i]] + [repr(float(rows[i + 1][j + 1]) * sd[i] * sd[j]) for j in range(4)]) + "\n")

harman = os.path.join(data, "harman24.csv")
groups = "@" + os.path.join(data, "harman24.groups")
satact = os.path.join(data, "satact.csv")
run("harman24 report", "report", harman, "--groups", groups)
run("harman24 model, no iterations", "model", harman, "--groups", groups, "--niter", "0")
run("harman24 order", "order", harman)
run("harman24 prop", "prop", harman, "--power", "0.5")
run("satact report", "report", satact, "--groups", "ability=ACT,SATV,SATQ,background=gender,education,age")
run("satact scale scores", "scores", satact, "--groups", "ability=ACT,SATV,SATQ,other=-age,education", "--total")
doc = run("satact report, an item marked wrongly", "report", satact, "--groups", "ability=ACT,-SATV,SATQ")
assert any(w["kind"] == "negative_item_rest" for w in doc["warnings"]), doc["warnings"]
run("satact correlate", "correlate", satact)
doc = run("satact bootstrap", "report", satact, "--groups", "a=ACT,SATV,SATQ,one=age", "--bootstrap", "200")
assert doc["bootstrap"]["resamples"] == 200 and set(doc["groups"][0]["intervals"]) == {
    "alpha", "raw_alpha", "omega_total", "omega", "g6", "lambda2", "average_r"} and doc["groups"][1]["intervals"] == {}, doc["groups"]
doc = run("satact model bootstrap, groups that share items", "model", satact, "--groups", "a=ACT,SATV,b=SATV,SATQ",
          "--bootstrap", "50", "--level", "0.8")
assert "omega" not in doc["groups"][0]["intervals"], doc["groups"][0]["intervals"]
doc = run("satact one-item group", "report", satact, "--groups", "a=ACT,b=SATV,SATQ")
assert doc["groups"][0]["alpha"] is None and doc["groups"][0]["omega"] is None
doc = run("harman24 groups that share items", "report", harman, "--groups", "a=1-6,b=5-9,c=-9,10-13")
assert doc["shared"] and doc["loadings"] is None and doc["groups"][0]["omega"] is None
survey = os.path.join(source, "cli", "tests", "data", "web_survey.csv")
doc = run("a web-survey export", "report", survey, "--groups", "a=Q1_1-Q1_4,b=Q2_1-Q2_3")
assert any(l["reason"] == "metadata" for l in doc["input"]["left_out"]), doc["input"]["left_out"]
doc = run("covariance matrix", "report", cov_path, "--groups", "spatial=1-4")
assert doc["groups"][0]["raw_alpha"] is not None

# The C API on scores and a matrix in memory.
lib = ctypes.CDLL(library)
lib.vorlan_input_scores.restype = ctypes.c_void_p
lib.vorlan_input_scores.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int64, ctypes.c_int64,
                                    ctypes.POINTER(ctypes.c_char_p), ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
lib.vorlan_input_matrix.restype = ctypes.c_void_p
lib.vorlan_input_matrix.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int64, ctypes.POINTER(ctypes.c_char_p),
                                    ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
lib.vorlan_run.restype = ctypes.c_void_p
lib.vorlan_run.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
lib.vorlan_result_json.restype = ctypes.c_char_p
lib.vorlan_result_json.argtypes = [ctypes.c_void_p]
lib.vorlan_error_message.restype = ctypes.c_char_p
lib.vorlan_error_message.argtypes = [ctypes.c_void_p]
for f in ("vorlan_result_free", "vorlan_input_free"):
    getattr(lib, f).argtypes = [ctypes.c_void_p]


def api_run(label, make, options):
    err = ctypes.c_void_p()
    inp = make(ctypes.byref(err))
    if not inp:
        print(f"{label}: {lib.vorlan_error_message(err).decode()}")
        sys.exit(1)
    res = lib.vorlan_run(inp, b"report", json.dumps(options).encode(), ctypes.byref(err))
    if not res:
        print(f"{label}: {lib.vorlan_error_message(err).decode()}")
        sys.exit(1)
    doc = check(label, lib.vorlan_result_json(res).decode())
    lib.vorlan_result_free(res)
    lib.vorlan_input_free(inp)
    return doc


with open(satact) as f:
    table = list(csv.reader(f))
cols = table[0]
values = [float("nan") if v == "NA" else float(v) for j in range(len(cols)) for v in (r[j] for r in table[1:])]
x = (ctypes.c_double * len(values))(*values)
cnames = (ctypes.c_char_p * len(cols))(*[c.encode() for c in cols])
structured = {"groups": [{"name": "ability", "items": ["ACT", "SATV", "SATQ"], "reversed": [False, False, False]},
                         {"name": "background", "items": [0, 1, 2]}]}
doc = api_run("scores in memory",
              lambda e: lib.vorlan_input_scores(x, len(table) - 1, len(cols), cnames, b"", e), structured)
ability = doc["groups"][0]
assert ability["n"] == 700 and ability["mean"] is not None, ability
assert ability["item_analysis"][2]["n"] == 687, ability["item_analysis"][2]
assert doc["groups"][1]["item_analysis"][0]["frequencies"] is not None

r = [float(rows[i + 1][j + 1]) for j in range(24) for i in range(24)]
m = (ctypes.c_double * len(r))(*r)
doc = api_run("matrix in memory with n", lambda e: lib.vorlan_input_matrix(m, 24, None, b'{"n": 145}', e),
              {"groups": "1-4,5-9"})
assert doc["groups"][0]["alpha_ci"] is not None and doc["groups"][0]["raw_alpha"] is None

print(f"{checked} JSON results valid against docs/report.schema.json")
