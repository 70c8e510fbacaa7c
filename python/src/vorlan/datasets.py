"""Data bundled with the package."""

from __future__ import annotations

import csv
from importlib import resources
from typing import TYPE_CHECKING, NamedTuple, Union

import numpy as np

from ._types import FloatArray

if TYPE_CHECKING:
    import pandas as pd


class Dataset(NamedTuple):
    """A correlation matrix and its item groups; unpacks as ``r, groups``."""

    r: Union[FloatArray, pd.DataFrame]
    groups: dict[str, list[Union[int, str]]]


# The five groups of consecutive tests, by 0-based position.
_HARMAN24_GROUPS = {
    "spatial": range(0, 4),
    "verbal": range(4, 9),
    "speed": range(9, 13),
    "memory": range(13, 19),
    "mathematical reasoning": range(19, 24),
}


def harman24(as_frame: bool = False) -> Dataset:
    """Correlations of 24 ability tests given to 145 school children.

    The correlations (three decimals, unit diagonal) of 24 psychological
    tests (Holzinger and Swineford, 1939, as tabulated by Harman, 1976), in
    five groups of consecutive tests: spatial (4 tests), verbal (5),
    speed (4), memory (6) and mathematical reasoning (5).

    Parameters
    ----------
    as_frame : bool, default False
        Return a pandas DataFrame labelled with the test names, and groups of
        labels, instead of a numpy array and groups of 0-based positions.

    Returns
    -------
    Dataset
        ``(r, groups)``: the 24 x 24 matrix and a dict of group name to items,
        ready for ``vorlan.mimm(r, groups)``.
    """
    text = resources.files(__package__).joinpath("data/harman24.csv").read_text("utf-8")
    rows = list(csv.reader(text.splitlines()))
    names = rows[0][1:]
    r = np.array([[float(x) for x in row[1:]] for row in rows[1:]])
    if as_frame:
        import pandas as pd

        frame = pd.DataFrame(r, index=names, columns=names)
        return Dataset(frame, {g: [names[p] for p in ps] for g, ps in _HARMAN24_GROUPS.items()})
    return Dataset(r, {g: list(ps) for g, ps in _HARMAN24_GROUPS.items()})


def satact() -> pd.DataFrame:
    """Self-reported ability scores of 700 people, with gender, education and age.

    Gender (1 male, 2 female), education level, age, and ACT, SAT verbal and
    SAT quantitative scores (Revelle, Wilt and Rosenthal, 2009); 13 SATQ
    scores are missing (``NaN``). ACT, SATV and SATQ form one ability group.

    Returns
    -------
    DataFrame
        700 rows, the columns ``gender``, ``education``, ``age``, ``ACT``,
        ``SATV``, ``SATQ``.
    """
    import pandas as pd

    with resources.files(__package__).joinpath("data/satact.csv").open("rb") as f:
        return pd.read_csv(f)
