"""Type names of the public interface."""

from __future__ import annotations

import os
from collections.abc import Hashable
from typing import TYPE_CHECKING, Union

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    import pandas as pd

#: A new float64 array of results.
FloatArray = npt.NDArray[np.float64]
#: Whole numbers (counts).
IntArray = npt.NDArray[np.int64]
#: 0-based positions.
IndexArray = npt.NDArray[np.intp]
#: What a matrix or table argument may be: anything numpy reads as a 2-D
#: array of real numbers, or a DataFrame.
ArrayOrFrame = Union[npt.ArrayLike, "pd.DataFrame"]
#: The path of a CSV file, for the core's reader.
CsvPath = Union[str, "os.PathLike[str]"]
#: What a data argument may be: an array, a DataFrame or a CSV file's path.
Data = Union[ArrayOrFrame, CsvPath]
#: An item: a label of a DataFrame (of any hashable type), else a 0-based position.
Item = Union[int, str, Hashable]
