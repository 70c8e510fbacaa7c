"""The conformance cases of tests/cases/cases.tsv, through the package's
bridge to the analysis core: the same bits and the same errors, naming the
same entry, as the command and the R package."""

import csv
import json
import struct
from pathlib import Path

import numpy as np
import pytest

import vorlan
from vorlan import _core

CASES = Path(__file__).resolve().parents[2] / "tests" / "cases"
if not (CASES / "cases.tsv").exists():
    pytest.skip("no conformance cases beside the package's tests", allow_module_level=True)


def load():
    with open(CASES / "cases.tsv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    cases = {}
    for row in rows:
        cases.setdefault(row["case"], []).append(row)
    return cases


def table(path):
    """A header of names and rows of numbers, NA for a missing one."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    values = [[np.nan if v == "NA" else float(v) for v in row] for row in rows[1:]]
    return rows[0], np.asfortranarray(np.array(values, dtype=np.float64).reshape(len(values), -1))


def make_input(source, options):
    kind, _, path = source.partition(":")
    path = CASES / path
    if kind == "csv":
        return _core.Input.csv(path.read_bytes(), path.name, options)
    names, values = table(path)
    if kind == "matrix":
        return _core.Input.matrix(values, names, options)
    assert kind == "scores", source
    return _core.Input.scores(values, names, options)


def bits(x):
    return "0x" + struct.pack(">d", x).hex()


@pytest.mark.parametrize("rows", load().values(), ids=list(load()))
def test_case(rows):
    first = rows[0]
    try:
        result = make_input(first["input"], json.loads(first["input_options"])).run(
            first["analysis"], json.loads(first["options"]))
    except (TypeError, ValueError, OSError, MemoryError) as err:
        if not hasattr(err, "status"):
            raise  # Python's own, not the core's
        got = f"{err.status} {err.argument or '-'} {err.item} {err.column}"
        assert [r["expected"] for r in rows if r["check"] == "error"] == [got], str(err)
        return
    for row in rows:
        assert row["check"] != "error", f"no error, expected {row['expected']}"
        a = result.array(row["check"])
        assert a is not None, f"no array {row['check']}"
        assert bits(a.reshape(-1)[int(row["index"])]) == row["expected"], (row["check"], row["index"])


def frame(name):
    pd = pytest.importorskip("pandas")
    names, values = table(CASES / name)
    return pd.DataFrame(values, columns=names, index=names if name != "scores.csv" else None)


def model_arrays(m):
    return {k: np.asarray(getattr(m, k if k != "communality" else "communalities"))
            for k in ("alpha", "raw_alpha", "omega", "composites", "composites_observed",
                      "loadings", "communality", "residuals")}


def reliability_arrays(res):
    out = {k: res.groups[k].to_numpy(float) for k in ("alpha", "raw_alpha", "omega")}
    for k in ("composites", "composites_observed", "loadings", "residuals"):
        out[k] = getattr(res, k).to_numpy()
    return out

FOUR_GROUPS = {"x": ["a", "b"], "y": ["c", "d"]}
PUBLIC = {
    # Each case's groups list the items in input order, so the public
    # results' rows (input order) are the core's (group order).
    "four_matrix": lambda: model_arrays(vorlan.mimm(frame("four.csv"), FOUR_GROUPS)),
    "four_covariances": lambda: model_arrays(vorlan.mimm(frame("four_cov.csv"), FOUR_GROUPS)),
    "four_prop_half": lambda: {"matrix": vorlan.proportionality(frame("four.csv"), power=0.5)
                               .to_numpy()},
    "scores_report": lambda: reliability_arrays(vorlan.reliability(
        frame("scores.csv"), {"p": ["p1", "p2", "p3"], "q": ["q1", "q2", "q3"]})),
}


@pytest.mark.filterwarnings("ignore::vorlan.VorlanWarning")  # scores_report's few answers
@pytest.mark.parametrize("name", list(PUBLIC))
def test_public_functions_give_the_cases_bits(name):
    got = PUBLIC[name]()
    for row in load()[name]:
        value = got[row["check"]].reshape(-1)[int(row["index"])]
        assert bits(value) == row["expected"], (row["check"], row["index"])
