"""Typical calls type-check under ``mypy --strict``, as typed users write them."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

import vorlan

CALLS = '''
from collections.abc import Mapping, Sequence
from typing import Any

import vorlan

r, harman = vorlan.datasets.harman24()
by_name: dict[str, list[str]] = {"verbal": ["ACT", "SATV"], "all": ["ACT", "SATV", "SATQ"]}
by_position: Mapping[str, Sequence[int]] = {"a": [0, 1, 2], "b": (3, 4)}
by_tuple: dict[str, list[tuple[str, int]]] = {"t": [("a", 1), ("b", 2), ("c", 3)]}


def calls(data: Any) -> None:
    vorlan.reliability(data, by_name)
    vorlan.reliability(data, by_position, reverse=[1])
    vorlan.reliability(data, by_tuple, reverse=[("b", 2)])
    vorlan.reliability(data, [["ACT", "SATV"], ["SATQ"]])
    vorlan.reliability(data, "verbal=1-2")
    res = vorlan.reliability(data, by_name, bootstrap=200, seed=2**64 - 1, level=0.9)
    low: float = res.intervals["lower"].min()
    shares: Any = res.response_freq.loc["ACT", "miss"]
    vorlan.mimm(r, by_position)
    vorlan.mimm(r, harman, 5)
'''

WRONG = '''
import vorlan

vorlan.reliability("scores.csv", 3)
'''


def mypy(tmp_path: Path, text: str) -> list[str]:
    """The errors mypy --strict reports in TEXT (not in the package it imports)."""
    script = tmp_path / "calls.py"
    script.write_text(text)
    # The package through a folder of its own: mypy refuses a site-packages
    # folder on MYPYPATH, where an installed copy lies.
    typed = tmp_path / "typed"
    typed.mkdir()
    (typed / "vorlan").symlink_to(Path(vorlan.__file__).resolve().parent, target_is_directory=True)
    env = {**os.environ, "MYPYPATH": str(typed)}
    out = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                          "--cache-dir", str(tmp_path / "cache"), "--follow-imports", "silent",
                          str(script)], capture_output=True, text=True, env=env, cwd=tmp_path)
    if "No module named mypy" in out.stderr:
        pytest.fail("mypy is not installed (Debian's mypy): the typing test needs it")
    return [line for line in out.stdout.splitlines()
            if line.split(":")[0] in (str(script), script.name) and ": error:" in line]


def test_typical_calls_type_check_strictly(tmp_path):
    assert mypy(tmp_path, CALLS) == []


def test_a_wrong_groups_argument_is_a_type_error(tmp_path):
    errors = mypy(tmp_path, WRONG)
    assert len(errors) == 1 and 'Argument 2 to "reliability"' in errors[0], errors
