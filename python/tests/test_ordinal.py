"""Polychoric and tetrachoric correlations give the command's bits
(tests/cases/ordinal/bits.tsv, which the command's tests hold to it), from
a path and from the same scores as a DataFrame; an ordinal report has no
raw figures."""

import csv
import math
import struct
import warnings
from pathlib import Path

import pytest

import vorlan

HERE = Path(__file__).resolve().parents[2] / "tests" / "cases" / "ordinal"
if not (HERE / "bits.tsv").exists():
    pytest.skip("no tests/cases/ordinal beside the package's tests", allow_module_level=True)


def bits(x: float) -> str:
    return "0x" + struct.pack(">d", float(x)).hex()


def runs() -> dict[tuple[str, str], list[dict[str, str]]]:
    out: dict[tuple[str, str], list[dict[str, str]]] = {}
    with open(HERE / "bits.tsv", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            out.setdefault((row["correlation"], row["items"]), []).append(row)
    return out


@pytest.mark.parametrize("kind,items", sorted(runs()))
def test_command_bits(kind: str, items: str) -> None:
    pd = pytest.importorskip("pandas")
    rows = runs()[(kind, items)]
    names = items.split(",")
    frame = pd.read_csv(HERE / "items.csv")
    for data in (str(HERE / "items.csv"), frame):
        m = vorlan.correlate(data, items=names, correlation=kind)
        got = [bits(m.iloc[int(r["i"]), int(r["j"])]) for r in rows]
        assert got == [r["bits"] for r in rows]


def test_ordinal_report_has_no_raw_figures() -> None:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = vorlan.reliability(str(HERE / "items.csv"), {"q": ["q1", "q2", "q3"]}, correlation="polychoric")
    assert math.isnan(fit.groups["raw_alpha"].iloc[0])
    with pytest.raises(ValueError, match="tetrachoric"):
        vorlan.correlate(str(HERE / "items.csv"), correlation="tetrachoric")
