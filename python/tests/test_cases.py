"""The conformance cases of tests/cases/cases.tsv through the package's public
functions: the same bits and the same refusals, naming the same entry, as
the command, the R package and the npm package.

A `csv:` case hands the file's path to the function; a `matrix:` or
`scores:` case reads the file into a DataFrame and says which it is
(`input="cor"` or `"scores"`); a `frame:` case builds the DataFrame its JSON
describes, a column of each kind. Report and model cases run through
`reliability()`, and through `mimm()` as well where it takes the input as
given; `order`, `prop` and `correlate` cases through `chain_order()` with
`reflect()` and `rearrange()`, `proportionality()` and `correlate()`.
"""

import csv
import json
import os
import struct
import warnings
from pathlib import Path

import numpy as np
import pytest

import vorlan

pd = pytest.importorskip("pandas")

CASES = Path(__file__).resolve().parents[2] / "tests" / "cases"
# VORLAN_CASES names another file of the same form (tests/cases/pending.tsv).
TABLE = Path(os.environ.get("VORLAN_CASES", CASES / "cases.tsv")).resolve()
if not TABLE.exists():
    pytest.skip("no conformance cases beside the package's tests", allow_module_level=True)

# The reading keys, each a keyword of reliability() and correlate().
INTAKE = ("input", "missing", "na", "items", "exclude", "skip_rows", "recode", "n", "threads")
# What Python's functions cannot say: each keyword reaches the one step it
# belongs to, so an analysis key given to the reading has no Python form.
NOT_IN_PYTHON = {
    "unknown_input_option": "an analysis option (niter) given to the reading alone",
}
# Refusals that the core's table reader, which takes every DataFrame and
# array, does not yet give as its matrix and scores readers do (the C API's
# own run of the cases uses those): expected to fail until it does.
TABLE_READER_TODO = {
    "asymmetric": "the table reader names the CSV line, not the matrix entry",
    "correlation_above_1": "the table reader names the CSV line, not the matrix entry",
    "diagonal_zero": "the table reader names the CSV line, not the matrix entry",
}


def load():
    with open(TABLE, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    cases = {}
    for row in rows:
        cases.setdefault(row["case"], []).append(row)
    return cases


def bits(x):
    return "0x" + struct.pack(">d", float(x)).hex()


def table(path):
    """A header of names and rows of numbers, NA for a missing one."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    values = [[np.nan if v == "NA" else float(v) for v in row] for row in rows[1:]]
    return pd.DataFrame(np.array(values, dtype=np.float64).reshape(len(values), -1),
                        columns=rows[0])


def column(described):
    values, kind = described["values"], described["kind"]
    if kind == "number":
        return pd.Series([np.nan if v is None else v for v in values], dtype="float64")
    if kind == "integer":
        return pd.Series(values, dtype="Int64")
    if kind == "logical":
        return pd.Series(values, dtype="boolean")
    if kind == "text":
        return pd.Series([pd.NA if v is None else v for v in values], dtype=object)
    if kind == "category":
        return pd.Series(pd.Categorical(values, categories=described["levels"],
                                        ordered=described["ordered"]))
    assert kind == "datetime", kind
    return pd.Series(pd.to_datetime(values, utc=True))


def frame(path):
    """The DataFrame that PATH.json describes."""
    described = json.loads(path.with_name(path.name + ".json").read_text("utf-8"))
    df = pd.concat([column(c) for c in described["columns"]], axis=1)
    df.columns = [c["name"] for c in described["columns"]]
    if "row_names" in described:
        df.index = described["row_names"]
    return df


def data_of(rows):
    """The case's data as a public function takes it, and the reading keywords."""
    kind, _, path = rows[0]["input"].partition(":")
    path = CASES / path
    intake = json.loads(rows[0]["input_options"])
    if kind == "csv":
        return str(path), intake
    if kind == "frame":
        return frame(path), intake
    assert kind in ("matrix", "scores"), kind
    return table(path), {**intake, "input": "cor" if kind == "matrix" else "scores"}


def read_labels(data, rows):
    """The labels of the items read from a DataFrame: its columns but those
    the case says are left out."""
    left = {entry.rpartition(":")[0] for r in rows if r["check"] == "left_out"
            for entry in r["expected"].split(",") if r["expected"] != "-"}
    return [c for c in data.columns if str(c) not in left]


def python_groups(data, rows, groups):
    """The case's structured groups as Python gives them: a mapping of name to
    labels and a reverse list (0-based positions of the items read become
    their labels; a file's positions stay positions)."""
    if isinstance(groups, str) or groups is None:
        return groups, []
    labels = None if isinstance(data, str) else read_labels(data, rows)

    def item(v):  # a position past the items stays a position, for the core to refuse
        return labels[v] if labels is not None and isinstance(v, int) and v < len(labels) else v

    out, reverse = {}, []
    for g in groups:
        members = [item(v) for v in g["items"]]
        out[g["name"]] = members
        reverse += [m for m, flip in zip(members, g.get("reversed") or []) if flip]
    return out, reverse


def calls(rows):
    """The public calls of the case: a list of (name, call), each call giving
    the result's arrays by the core's names, in the core's order."""
    data, intake = data_of(rows)
    options = json.loads(rows[0]["options"])
    base = options.pop("index_base", intake.pop("index_base", 1))
    analysis = rows[0]["analysis"]
    kw = {k: intake.pop(k) for k in INTAKE if k in intake}
    kw.update(intake)  # any other reading key: Python's signature refuses it

    if analysis in ("report", "model"):
        groups, reverse = python_groups(data, rows, options.pop("groups", None))
        reverse += [v for v in options.pop("reverse", [])]
        run = dict(kw, reverse=reverse, **options)
        out = [("reliability", lambda: reliability_arrays(
            vorlan.reliability(data, groups, **run), base))]
        if set(kw) <= {"input"}:
            model_kw = dict(run, input=kw.get("input", "auto"))
            out.append(("mimm", lambda: model_arrays(
                vorlan.mimm(data, groups, **model_kw),
                vorlan.reliability(data, groups, **run))))
        return out
    if analysis == "order":
        def order():
            # The matrix as checked, as a labelled DataFrame (for a file too).
            r = vorlan.reflect(data, options.pop("reflect", []))
            labels = list(r.columns)
            first = options.pop("first", None)
            got = vorlan.chain_order(r, labels[first] if isinstance(first, int) else first,
                                     **options)
            arranged = vorlan.rearrange(r, [labels[p] for p in got])
            return {"order": got + base, "matrix": arranged.to_numpy()}
        return [("chain_order", order)]
    if analysis == "prop":
        whole = options.pop("whole", False)
        return [("proportionality", lambda: {"matrix": vorlan.proportionality(
            data, not whole, **options).to_numpy()})]
    assert analysis == "correlate", analysis
    return [("correlate", lambda: {"matrix": np.asarray(vorlan.correlate(data, **kw, **options))})]


def reliability_arrays(res, base):
    """The core's named arrays from a Reliability."""
    read = list(res.items_read)
    position = {label: p for p, label in enumerate(read)}
    groups, items = res.groups, res.items
    out = {name: groups[name] for name in ("alpha", "raw_alpha", "omega", "size", "g6",
                                           "average_r", "median_r", "signal_noise", "alpha_se",
                                           "lambda2", "var_r", "omega_total")
           if name in groups}
    out.update({f"group_{k}": groups[k] for k in ("n", "mean", "sd") if k in groups})
    if "alpha_ci_lower" in groups:
        out["alpha_ci"] = groups[["alpha_ci_lower", "alpha_ci_upper"]]
    out.update({name: items[name] for name in ("communality", "reversed", "raw_r", "std_r",
                                               "r_drop", "alpha_if_deleted",
                                               "std_alpha_if_deleted", "r_cor", "g6_if_deleted",
                                               "average_r_if_deleted", "signal_noise_if_deleted",
                                               "alpha_se_if_deleted", "var_r_if_deleted",
                                               "median_r_if_deleted", "lambda2_if_deleted", "loading_1f",
                                               "unique_1f") if name in items})
    for k in ("n", "missing", "mean", "sd", "min", "max"):
        if k in items:  # per item read; the grouped ones are in the public table
            out[f"item_{k}"] = [items[k].get(label, "not grouped") for label in read]
    out["model_items"] = [position[label] + base for label in items.index]
    names = list(groups.index)
    out["model_groups"] = [names.index(g) + base for g in items["group"]]
    out["ungrouped"] = [p + base for p, label in enumerate(read) if label not in items.index]
    out["order"] = [position[label] + base for label in res.order]
    for name in ("loadings", "composites", "composites_observed", "residuals"):
        if getattr(res, name) is not None:
            out[name] = getattr(res, name)
    out["warnings"] = ",".join(sorted(w.kind for w in res.warnings)) or "-"
    out["left_out"] = ",".join(f"{label}:{reason}" for label, reason
                               in zip(res.left_out.index, res.left_out["reason"])) or "-"
    out["items"] = ",".join(map(str, read))
    return out


MODEL_FIGURES = {"alpha", "raw_alpha", "omega", "size", "composites", "composites_observed",
                 "loadings", "communality", "residuals", "warnings"}


def model_arrays(model, res):
    """The core's named arrays from a Model: its rows (the grouped items in
    the input's order) put in the core's group order, as the Reliability of
    the same call lists them."""
    rows = [list(model.item_names).index(label) for label in res.items.index]
    out = {name: getattr(model, name) for name in ("alpha", "raw_alpha", "omega", "size",
                                                   "composites", "composites_observed")
           if getattr(model, name) is not None}
    for name, attribute in (("loadings", "loadings"), ("communality", "communalities")):
        if getattr(model, attribute) is not None:  # None: the model is left out
            out[name] = np.asarray(getattr(model, attribute))[rows]
    if model.residuals is not None:
        out["residuals"] = np.asarray(model.residuals)[np.ix_(rows, rows)]
    out["warnings"] = ",".join(sorted(w.kind for w in model.warnings)) or "-"
    return out


def refusal(err):
    """The core's refusal as the cases write it; Python's own (a keyword its
    signature does not know) as the same argument."""
    if hasattr(err, "status"):
        return f"{err.status} {err.argument or '-'} {err.item} {err.column}"
    assert isinstance(err, TypeError) and "unexpected keyword argument" in str(err), err
    key = str(err).split("'")[1]
    return f"usage {key} -1 -1"


def flat(value):
    if isinstance(value, str):
        return value
    if hasattr(value, "to_numpy"):
        value = value.to_numpy(dtype=float, na_value=np.nan)
    return np.asarray(value, dtype=object).reshape(-1)


CHECKS = [(name, rows, call_name) for name, rows in load().items()
          if name not in NOT_IN_PYTHON for call_name, _ in calls(rows)]


@pytest.mark.parametrize("name, rows, call_name", [
    pytest.param(n, rows, c, marks=pytest.mark.xfail(reason=TABLE_READER_TODO[n], strict=True))
    if n in TABLE_READER_TODO else (n, rows, c) for n, rows, c in CHECKS],
    ids=[f"{n}-{c}" for n, _, c in CHECKS])
def test_case(name, rows, call_name):
    call = dict(calls(rows))[call_name]
    expected_error = [r["expected"] for r in rows if r["check"] == "error"]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", vorlan.VorlanWarning)
            got = call()
    except (TypeError, ValueError, OSError, MemoryError) as err:
        assert expected_error == [refusal(err)], str(err)
        return
    assert not expected_error, f"no error, expected {expected_error[0]}"
    for row in rows:
        check = row["check"]
        if call_name == "mimm" and check not in MODEL_FIGURES:
            continue  # not a figure of the Model; the case's reliability() call has it
        assert check in got, f"{call_name} has no {check}"
        if check in ("warnings", "left_out", "items"):
            assert got[check] == row["expected"], check
            continue
        value = flat(got[check])[int(row["index"])]
        assert isinstance(value, (int, float, np.number, bool, np.bool_)), (check, value)
        want, _, tolerance = row["expected"].partition("~")
        if tolerance:  # an estimate, within a tolerance of an independent computation's
            near = struct.unpack(">d", bytes.fromhex(want[2:]))[0]
            assert abs(float(value) - near) <= float(tolerance), (check, row["index"], value)
        else:
            assert bits(value) == want, (check, row["index"])


@pytest.mark.skipif(TABLE != CASES / "cases.tsv", reason="the lists name cases of cases.tsv")
def test_every_case_runs_through_python():
    names = set(load())
    assert set(NOT_IN_PYTHON) <= names, "a case named as not in Python is gone"
    assert set(TABLE_READER_TODO) <= names, "a case on the to-do list is gone"
    assert {n for n, _, _ in CHECKS} | set(NOT_IN_PYTHON) == names
