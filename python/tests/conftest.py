"""Shared fixtures: direct ctypes calls on the library the package loaded,
bit-for-bit comparison, and a small correlation matrix."""

import ctypes
import os
from pathlib import Path

import numpy as np
import pytest
from hypothesis import settings

import vorlan

settings.register_profile("vorlan", deadline=None, database=None, max_examples=150)
settings.load_profile("vorlan")


def pytest_report_header(config):
    return f"vorlan from {Path(vorlan.__file__).parent}, library {vorlan.library_path()}"


def pytest_sessionstart(session):
    # CTest names the copy it built; testing any other would prove nothing.
    expected = os.environ.get("VORLAN_EXPECT_PACKAGE")
    if expected and Path(vorlan.__file__).parent.resolve() != Path(expected).resolve():
        raise pytest.UsageError(f"imported vorlan from {vorlan.__file__}, not {expected}")


def same_bits(a, b):
    """Equal shapes and equal bit patterns (so -0 differs from 0 and NaN equals itself)."""
    a = np.ascontiguousarray(np.asarray(a, dtype=np.float64))
    b = np.ascontiguousarray(np.asarray(b, dtype=np.float64))
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


class Direct:
    """The routines called by hand, 1-based, on caller-built arrays."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))

    @staticmethod
    def _d(a):
        assert a.dtype == np.float64 and a.flags.f_contiguous
        return a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))

    @staticmethod
    def _i(a):
        assert a.dtype == np.int32
        return a.ctypes.data_as(ctypes.POINTER(ctypes.c_int32))

    @staticmethod
    def _n(v):
        return ctypes.byref(ctypes.c_int32(v))

    def mimm(self, ext, ind, ni, niter):
        nf = len(ind) // 2
        alpha, omega = np.zeros(nf), np.zeros(nf)
        self.lib.mimm_(self._d(ext), self._i(ind), self._n(ni), self._n(nf), self._n(niter),
                       self._d(alpha), self._d(omega))
        return alpha, omega

    def resid(self, ext, ind, ni):
        self.lib.resid_(self._d(ext), self._i(ind), self._n(ni), self._n(len(ind) // 2))

    def ordr(self, r, ifirst=0):
        n = r.shape[0]
        order, first = np.zeros(n, np.int32), ctypes.c_int32(ifirst)
        self.lib.ordr_(self._d(r), self._i(order), self._n(n), ctypes.byref(first))
        return order

    def rrdr(self, r, order):
        self.lib.rrdr_(self._d(r), self._i(order), self._n(len(order)), self._n(r.shape[0]))

    def rflt(self, r, variables):
        self.lib.rflt_(self._d(r), self._i(variables), self._n(len(variables)),
                       self._n(r.shape[0]))

    def prop(self, r, mode, ipow):
        self.lib.prop_(self._d(r), None, self._n(r.shape[0]), self._n(mode), self._n(ipow))


@pytest.fixture(scope="session")
def direct():
    return Direct(vorlan.library_path())


@pytest.fixture
def r4():
    # Symmetric, unit diagonal; its chained order from the largest row sum
    # of squares is 2, 0, 1, 3.
    return np.array([[1.0, 0.2, 0.6, 0.1],
                     [0.2, 1.0, 0.3, 0.5],
                     [0.6, 0.3, 1.0, 0.4],
                     [0.1, 0.5, 0.4, 1.0]])


@pytest.fixture(scope="session")
def harman():
    return vorlan.datasets.harman24()


@pytest.fixture(scope="session")
def harman_frame():
    pytest.importorskip("pandas")
    return vorlan.datasets.harman24(as_frame=True)
