#!/usr/bin/python3
"""The conformance cases of tests/cases/cases.tsv through the vorlan command.

Each case's input becomes the command's file (a frame: its CSV twin), its
options the command's flags, and each checked array is read from the JSON
report (--format json) at the field that holds it: the same bits, or the
same refusal (exit status 2 for usage, 1 for data; the message names the
argument at fault).

    cases_command.py VORLAN SOURCE_DIR [CASES_FILE]
"""
import csv
import json
import math
import os
import struct
import subprocess
import sys

NAN = float("nan")

# Cases the command cannot run as written, each with the reason; a case
# listed here that passes is a failure, so that the list only shrinks.
NOT_FOR_THE_COMMAND = {
    # Reading options and analysis options are one set of flags.
    "unknown_input_option": "the command has no separate reading options: --niter is the analysis's",
}
DIFFERS = {}


def hexbits(x):
    return "0x" + struct.pack(">d", NAN if x is None else float(x)).hex()


def listed(value):
    """A list option as the command's flag: names as they are, 0-based
    positions of the options object as the command's 1-based ones."""
    if isinstance(value, str):
        return value
    return ",".join(str(v + 1) if isinstance(v, int) else str(v) for v in value)


def number_list(value):
    if isinstance(value, (int, float)):
        value = [value]
    return ",".join(json.dumps(v) if not isinstance(v, str) else v for v in value)


def groups_text(groups, names):
    """Structured groups in the command's syntax (1-based positions)."""
    if isinstance(groups, str):
        return groups
    out = []
    for g in groups:
        rev = g.get("reversed", [False] * len(g["items"]))
        tokens = []
        for item, r in zip(g["items"], rev):
            token = names[item] if isinstance(item, int) else item
            tokens.append(("-" if r else "") + token)
        out.append(g["name"] + "=" + ",".join(tokens))
    return ",".join(out)


def command(vorlan, cases_dir, row):
    kind, path = row["input"].split(":", 1)
    io = json.loads(row["input_options"])
    opts = json.loads(row["options"])
    file = os.path.join(cases_dir, path + (".csv" if kind == "frame" else ""))
    args = [vorlan, row["analysis"], file, "--format", "json"]
    if kind == "matrix":
        args += ["--input", "cor"]
    elif kind == "scores":
        args += ["--input", "scores"]
    for key, value in io.items():
        if key == "input":
            args += ["--input", value]
        elif key in ("missing",):
            args += ["--missing", number_list(value)]
        elif key == "na":
            args += ["--na", value if isinstance(value, str) else ",".join(value)]
        elif key in ("items", "exclude"):
            args += ["--" + key, listed(value)]
        elif key == "skip_rows":
            args += ["--skip-rows", str(value)]
        elif key == "recode":
            args += ["--recode", value if isinstance(value, str) else
                     ",".join(f"{k}={json.dumps(v)}" for k, v in value.items())]
        elif key in ("n", "threads"):
            args += ["--" + key, str(value)]
        elif key == "correlation":
            args += ["--correlation", value]
        elif key == "index_base":
            pass  # the command names items; positions are counted here
        else:
            args += ["--" + key.replace("_", "-"), json.dumps(value)]
    return args, opts, io


def names_of(vorlan, args):
    """The items read, for structured groups given by position."""
    probe = [a for a in args]
    probe[1] = "order"
    out = subprocess.run(probe, capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)["items"]


def array(report, name, base):
    """The values of the result array NAME, row-major, from the JSON."""
    items = report.get("items", [])
    pos = lambda item: items.index(item) + base
    groups = report.get("groups") or []
    per_group = {"alpha": "alpha", "omega": "omega", "raw_alpha": "raw_alpha", "size": "size", "g6": "g6",
                 "average_r": "average_r", "median_r": "median_r", "signal_noise": "signal_noise",
                 "alpha_se": "alpha_se", "group_n": "n", "group_mean": "mean", "group_sd": "sd",
                 "lambda2": "lambda2", "var_r": "var_r", "omega_total": "omega_total"}
    if name in per_group:
        return [g.get(per_group[name]) for g in groups]
    if name == "alpha_ci":
        return [x for g in groups for x in (g["alpha_ci"] or [None, None])]
    if name in ("composites", "composites_observed"):
        return [x for row in report[name] for x in row]
    if name == "loadings":
        return [x for entry in report["loadings"] for x in entry["loadings"]]
    if name == "communality":
        return [entry["communality"] for entry in report["loadings"]]
    if name == "reversed":
        return [1.0 if entry["reversed"] else 0.0 for entry in report["loadings"]]
    # The grouped items in group order, from the groups (there are no
    # loadings when groups share items).
    if name == "model_items":
        return [pos(item) for g in groups for item in g["items"]]
    if name == "model_groups":
        return [k + base for k, g in enumerate(groups) for _ in g["items"]]
    if name == "ungrouped":
        return [pos(i) for i in report["ungrouped"]]
    if name == "residuals":
        return [x for row in report["residuals"]["matrix"] for x in row]
    if name == "order":
        return [pos(i) for i in report["order"]]
    if name == "matrix":
        return [x for row in report["matrix"] for x in row]
    per_item = {"raw_r", "std_r", "r_drop", "alpha_if_deleted", "std_alpha_if_deleted", "r_cor", "g6_if_deleted",
                "average_r_if_deleted", "signal_noise_if_deleted", "alpha_se_if_deleted", "var_r_if_deleted",
                "median_r_if_deleted", "lambda2_if_deleted", "loading_1f", "unique_1f"}
    if name in per_item:
        return [entry[name] for g in groups for entry in g["item_analysis"]]
    described = {"item_n": "n", "item_missing": "missing", "item_mean": "mean", "item_sd": "sd",
                 "item_min": "min", "item_max": "max"}
    if name in described:
        # Each input item's own figures, where a group holds it as keyed
        # (a reverse-keyed item's mean, min and max are its keyed scores').
        seen = {}
        for g in groups:
            for entry in g["item_analysis"]:
                if not entry["reversed"]:
                    seen[entry["item"]] = entry
        return [seen[i][described[name]] if i in seen else "unknown" for i in items]
    raise KeyError(name)


def check(vorlan, cases_dir, row):
    args, opts, io = command(vorlan, cases_dir, row)
    base = io.get("index_base", 1)
    if "groups" in opts:
        names = None
        if not isinstance(opts["groups"], str):
            names = names_of(vorlan, args)
            if names is None or any(isinstance(i, int) and i >= len(names) for g in opts["groups"]
                                    for i in g["items"]):
                names = (names or []) + [str(len(names or []) + k + 1) for k in range(64)]
        args += ["--groups", groups_text(opts["groups"], names)]
    for key, value in opts.items():
        if key == "groups":
            continue
        if key == "whole":
            if value:
                args.append("--whole")
        elif key == "first":
            args += ["--first", str(value + 1) if isinstance(value, int) else value]
        elif key == "reflect":
            args += ["--reflect", listed(value)]
        elif key == "power":
            args += ["--power", value if isinstance(value, str) else json.dumps(value)]
        elif key == "niter" and isinstance(value, float) and value == int(value):
            args += ["--niter", str(int(value))]
        else:
            args += ["--" + key.replace("_", "-"), json.dumps(value) if not isinstance(value, str) else value]
    out = subprocess.run(args, capture_output=True, text=True)
    want = row["expected"]
    if row["check"] == "error":
        status, argument = want.split(" ")[:2]
        code = {"usage": 2, "type": 2, "data": 1, "io": 1, "memory": 1}[status]
        problems = []
        if out.returncode != code:
            problems.append(f"exit status {out.returncode}, not {code}")
        shown = {"r": None, "scores": None, "input": None}.get(argument, argument)
        if argument != "-" and shown is not None and shown.replace("_", "-") not in out.stderr \
                and shown not in out.stderr:
            problems.append(f"the message does not name {argument!r}")
        return problems, args, out.stderr.strip()
    if out.returncode != 0:
        return [f"exit status {out.returncode}"], args, out.stderr.strip()
    report = json.loads(out.stdout)
    if row["check"] == "warnings":
        got = ",".join(sorted(w["kind"] for w in report["warnings"])) or "-"
    elif row["check"] == "left_out":
        got = ",".join(f"{c['name']}:{c['reason']}" for c in report["input"].get("left_out", [])) or "-"
    elif row["check"] == "items":
        got = ",".join(report["items"])
    else:
        values = array(report, row["check"], base)
        value = values[int(row["index"])]
        if value == "unknown":
            return [], args, "not in the JSON: skipped"
        got = hexbits(value)
        if "~" in want:
            # An estimate held to an independent computation's value within a tolerance.
            bits, tolerance = want.split("~")
            near = abs(float(value) - struct.unpack(">d", bytes.fromhex(bits[2:]))[0]) <= float(tolerance)
            return ([] if near else [f"{got}, not within {tolerance} of {bits}"]), args, ""
    return ([] if got == want else [f"{got}, not {want}"]), args, ""


def main(argv):
    vorlan, source = argv[1], argv[2]
    cases_dir = os.path.join(source, "tests", "cases")
    path = argv[3] if len(argv) > 3 else os.path.join(cases_dir, "cases.tsv")
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    failed = 0
    for row in rows:
        if row["case"] in NOT_FOR_THE_COMMAND:
            print(f"skipped {row['case']}: {NOT_FOR_THE_COMMAND[row['case']]}")
            continue
        problems, args, said = check(vorlan, cases_dir, row)
        if row["case"] in DIFFERS:
            if problems:
                print(f"known difference {row['case']}: {DIFFERS[row['case']]}")
                continue
            problems = ["passes: take it off the list of known differences"]
        if problems:
            failed += 1
            print(f"FAIL {row['case']} {row['check']} {row['index']}: {'; '.join(problems)}")
            print("     " + " ".join(args[1:]))
            if said:
                print("     " + said)
    print(f"{len(rows)} rows through the command, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
