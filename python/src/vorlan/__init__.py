"""vorlan: analysis of test items from their correlation matrix.

numpy arrays (or pandas DataFrames) in, new arrays (or DataFrames) out;
indices are 0-based. Every argument is checked before the library runs and
a mistake raises ``TypeError`` or ``ValueError`` naming the argument and
the entry.

Functions
---------
mimm            multiple-group measurement model: alpha, omega, loadings, residuals
chain_order     chained order of the variables
rearrange       the matrix of listed variables in a given order
reflect         reverse the sign of listed variables
proportionality coefficients of proportionality between profiles

The shared library is bundled with the package; set ``VORLAN_LIBRARY`` to
load another build. Calls release the GIL, so threads working on distinct
matrices run in parallel.
"""

from . import datasets
from ._arrange import chain_order, rearrange, reflect
from ._lib import library_path
from ._model import DEFAULT_NITER, Model, mimm
from ._profile import proportionality

__version__ = "0.1.0"

__all__ = [
    "DEFAULT_NITER",
    "Model",
    "chain_order",
    "datasets",
    "library_path",
    "mimm",
    "proportionality",
    "rearrange",
    "reflect",
]
