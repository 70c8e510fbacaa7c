"""vorlan: reliability analysis of test and questionnaire items.

``reliability`` takes item scores (a DataFrame, an array or a CSV file) or
a correlation matrix and groups of items, and gives the whole item analysis:
alphas, omegas, item statistics, loadings, composites, residuals and the
warnings, as DataFrames labelled by item and group. The functions below it
work on a correlation matrix: numpy arrays (or DataFrames) in, new arrays
(or DataFrames) out.

For a DataFrame, items are always its labels (as with ``.loc``), whatever
their type; for an array, 0-based positions. A mistake raises
``TypeError`` or ``ValueError`` naming the argument and the entry; a result
that looks wrong is a ``VorlanWarning``.

Functions
---------
reliability     the item analysis of groups of items, from scores or a matrix
correlate       the pairwise correlations of item scores
mimm            multiple-group measurement model: alpha, omega, loadings, residuals
chain_order     chained order of the variables
rearrange       the matrix of listed variables in a given order
reflect         reverse the sign of listed variables
proportionality coefficients of proportionality between profiles

The shared libraries are bundled with the package; set ``VORLAN_LIBRARY``
to load another build. Calls release the GIL, so threads working on
distinct data run in parallel.
"""

from . import _core, datasets
from ._arrange import chain_order, rearrange, reflect
from ._correlate import correlate
from ._lib import core_path, library_path
from ._model import DEFAULT_NITER, Model, mimm
from ._profile import proportionality
from ._reliability import reliability
from ._result import SVG, Reliability, VorlanWarning

_core.core()  # both libraries load now, or the import fails saying why

__version__ = "0.1.0"

__all__ = [
    "DEFAULT_NITER",
    "Model",
    "Reliability",
    "SVG",
    "VorlanWarning",
    "chain_order",
    "correlate",
    "core_path",
    "datasets",
    "library_path",
    "mimm",
    "proportionality",
    "rearrange",
    "reflect",
    "reliability",
]
