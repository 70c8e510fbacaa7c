"""Hostile arguments: every public function, given anything at all in any
argument, either returns a result that holds together or raises TypeError or
ValueError (Python's own or the core's). Any other exception, and of course
a crash of the interpreter, is a fault."""

import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, event, given, settings, strategies as st
from hypothesis.extra.numpy import array_shapes, arrays

import vorlan

CLEAN = (TypeError, ValueError, OSError)
# Values beyond float16 or float32 become infinities while the inputs are
# made; that is meant.
pytestmark = pytest.mark.filterwarnings("ignore:overflow encountered:RuntimeWarning")
hostile = settings(max_examples=400, suppress_health_check=[HealthCheck.too_slow])

specials = st.sampled_from([0.0, -0.0, 1.0, -1.0, 0.5, np.nan, -np.nan, np.inf, -np.inf, 1e308,
                            -1e308, 5e-324, 3.5e38, 1e-45])
reals = st.floats(-2.0, 2.0) | specials

# Integers at the edges of every width an index may be converted through.
edges = st.sampled_from([0, 1, -1, 2, 3, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**63 - 1, 2**63,
                         -2**63, 10**30])
ints = st.integers(-3, 8) | edges
numpy_ints = st.builds(lambda t, v: t(v), st.sampled_from([np.int8, np.int32, np.int64, np.uint8,
                                                             np.uint64]), st.integers(0, 127))
scalars = (ints | numpy_ints | reals | st.booleans() | st.none() | st.text(max_size=3)
           | st.just(b"1") | st.just(1 + 2j) | st.just(object()) | st.just(np.float32(0.5)))

dtypes = st.sampled_from([np.float64, np.float32, np.float16, np.int32, np.int64, np.uint8, bool,
                          np.complex128, object, "U2", "M8[s]"])


@st.composite
def any_array(draw, dims=(0, 3)):
    dtype = np.dtype(draw(dtypes))
    shape = draw(array_shapes(min_dims=dims[0], max_dims=dims[1], min_side=0, max_side=5))
    if dtype.kind == "f":
        return draw(arrays(dtype, shape, elements=reals.map(dtype.type)))
    if dtype.kind == "O":
        return draw(arrays(dtype, shape, elements=scalars))
    return draw(arrays(dtype, shape))


@st.composite
def square(draw, symmetric=True):
    """A float matrix, mostly valid: symmetric, finite, unit diagonal, with a
    chance of a special value or a broken mirror."""
    n = draw(st.integers(1, 6))
    a = draw(arrays(np.float64, (n, n), elements=st.floats(-1, 1)))
    if symmetric:
        a = (a + a.T) / 2
        np.fill_diagonal(a, 1.0)
    if draw(st.integers(0, 4)) == 0:
        a[draw(st.integers(0, n - 1)), draw(st.integers(0, n - 1))] = draw(reals)
    if draw(st.booleans()):
        return a
    return draw(st.sampled_from([a.tolist(), a.astype(np.float32), np.asfortranarray(a), a[::-1, ::-1],
                                 np.ma.masked_array(a), a.astype(object)]))


def matrices():
    return square() | square(symmetric=False) | any_array() | scalars | st.lists(
        st.lists(reals | scalars, max_size=4), max_size=4)


def items():
    """An item reference or a collection of them, well-formed or not."""
    leaf = ints | numpy_ints | st.text(max_size=3) | st.booleans() | reals | st.none()
    seq = st.lists(leaf, max_size=6)
    return (leaf | seq | st.tuples(leaf, leaf) | any_array(dims=(0, 2))
            | seq.map(lambda v: np.array(v, dtype=object)) | st.sets(st.integers(-1, 6), max_size=4)
            | st.dictionaries(st.text(max_size=2), ints, max_size=2))


def groups():
    group = st.lists(st.integers(-1, 7) | edges, max_size=5) | items()
    return (st.lists(group, max_size=4) | st.dictionaries(st.text(max_size=3) | ints, group, max_size=3)
            | items() | scalars)


def expect_clean(call, tally=True):
    try:
        result = call()
    except CLEAN as e:
        if tally:
            event(type(e).__name__)
        return None
    if tally:
        event("returned")
    return result


def n_of(r):
    return np.asarray(r).shape[0]


@st.composite
def matrix_and(draw, valid, hostile_arg):
    """A matrix and one more argument: half the time both well formed (so
    that the checks pass and the library runs), otherwise a good matrix
    with anything, or anything with anything."""
    kind = draw(st.integers(0, 3))
    r = draw(square() if kind < 3 else matrices())
    n = np.asarray(r).shape[0] if kind < 3 else 0
    if kind < 2 and n >= 1:
        return r, draw(valid(n))
    return r, draw(hostile_arg)


def valid_groups(n):
    # Disjoint groups of positions, some items in none, a few reverse-keyed
    # through the reverse argument.
    def split(perm, cuts):
        bounds = sorted(set(c % (len(perm) + 1) for c in cuts))
        parts = [perm[a:b] for a, b in zip([0] + bounds, bounds + [len(perm)])]
        return [p for p in parts if p] or [perm]
    return st.builds(split, st.permutations(range(n)), st.lists(st.integers(0, n), max_size=3))


def valid_items(n, size=(0, 8)):
    return st.lists(st.integers(0, n - 1), min_size=size[0], max_size=size[1])


@hostile
@given(matrix_and(valid_groups, groups()), st.integers(0, 30) | st.integers(0, 30) | scalars,
       st.just(()) | st.just(()) | items())
def test_mimm(case, niter, reverse):
    r, gs = case
    model = expect_clean(lambda: vorlan.mimm(r, gs, niter, reverse=reverse))
    if model is not None:
        nf = len(model.alpha)
        assert len(model.omega) == nf and nf >= 1
        ni = len(model.item_names)
        assert np.asarray(model.loadings).shape == (ni, nf) and 1 <= ni <= n_of(r)
        assert np.asarray(model.residuals).shape == (ni, ni)


@hostile
@given(matrix_and(lambda n: st.integers(0, n - 1) | st.none(), items() | st.none()))
def test_chain_order(case):
    r, first = case
    order = expect_clean(lambda: vorlan.chain_order(r, first))
    if order is not None:
        assert sorted(order.tolist()) == list(range(n_of(r)))


@hostile
@given(matrix_and(lambda n: valid_items(n, (1, n)), items()))
def test_rearrange(case):
    r, order = case
    out = expect_clean(lambda: vorlan.rearrange(r, order))
    if out is not None:
        k = np.asarray(out).shape[0]
        assert np.asarray(out).shape == (k, k) and k == len(order)


@hostile
@given(matrix_and(lambda n: valid_items(n) | st.integers(0, n - 1), items()))
def test_reflect(case):
    r, variables = case
    out = expect_clean(lambda: vorlan.reflect(r, variables))
    if out is not None:
        assert np.asarray(out).shape == (n_of(r), n_of(r))


powers = (st.integers(-300, 300).filter(bool).map(lambda k: k / 100) | st.floats(allow_nan=True)
          | scalars | st.integers(-10**12, 10**12))


@hostile
@given(matrix_and(lambda n: st.booleans(), scalars), powers)
def test_proportionality(case, power):
    r, leave_pair_out = case
    out = expect_clean(lambda: vorlan.proportionality(r, leave_pair_out, power))
    if out is not None:
        a = np.asarray(out)
        n = n_of(r)
        assert a.shape == (n, n)
        assert np.all(np.diagonal(a) == 1.0)
        assert np.array_equal(a, a.T, equal_nan=True)


def test_labelled_frames_with_odd_labels():
    # Repeated, missing and non-string labels in a DataFrame: a result or a
    # clean error, wherever a label is looked up.
    pd = pytest.importorskip("pandas")
    r = np.eye(3)
    for labels in (["a", "a", "b"], [None, "b", "c"], [1, "1", 2.5], [np.nan, "x", "-x"],
                   ["-a", "a", "b"]):
        frame = pd.DataFrame(r, index=labels, columns=labels)
        for call in (lambda: vorlan.mimm(frame, [[labels[0]], [labels[2]]]),
                     lambda: vorlan.mimm(frame, {"g": ["-a", labels[1]]}),
                     lambda: vorlan.chain_order(frame, labels[1]),
                     lambda: vorlan.rearrange(frame, [labels[2], labels[0]]),
                     lambda: vorlan.reflect(frame, labels[0]),
                     lambda: vorlan.proportionality(frame)):
            expect_clean(call, tally=False)


@st.composite
def score_frames(draw):
    """Scores as a DataFrame of mixed column dtypes, missing values and odd
    labels, or as any array at all."""
    pd = pytest.importorskip("pandas")
    if draw(st.integers(0, 4)) == 0:
        return draw(matrices())
    rows, cols = draw(st.integers(0, 12)), draw(st.integers(1, 5))
    labels = draw(st.lists(st.text(max_size=2) | st.integers(-2, 5), min_size=cols,
                           max_size=cols))
    columns = {}
    for j in range(cols):
        dtype = draw(st.sampled_from(["float64", "Float64", "Int64", "int8", "boolean", "object",
                                      "string", "float32"]))
        values = draw(st.lists(st.integers(1, 5) | st.none() | reals, min_size=rows,
                               max_size=rows))
        try:
            columns[j] = pd.Series(values, dtype="object").astype(dtype)
        except (TypeError, ValueError, OverflowError):
            columns[j] = pd.Series(values, dtype="object")
    frame = pd.DataFrame(columns)
    frame.columns = labels
    return frame


@st.composite
def reliability_args(draw):
    """Half the time scores with groups of their own columns and sound
    options (so that the core runs), otherwise anything."""
    pd = pytest.importorskip("pandas")
    if draw(st.booleans()):
        rows, cols = draw(st.integers(6, 15)), draw(st.integers(1, 5))
        dtype = draw(st.sampled_from(["float64", "Float64", "Int64", "object"]))
        values = draw(st.lists(st.lists(st.integers(1, 5) | st.integers(1, 5) | st.none(),
                                        min_size=cols,
                                        max_size=cols), min_size=rows, max_size=rows))
        data = pd.DataFrame(values, dtype=object).astype(dtype)
        data.columns = draw(st.lists(st.text(min_size=1, max_size=2) | st.integers(-2, 5),
                                     min_size=cols,
                                     max_size=cols, unique_by=str))
        return data, {"all": list(data.columns)}, (), draw(st.integers(0, 12)), None
    data = draw(score_frames())
    return (data, draw(groups()), draw(st.just(()) | items()),
            draw(st.integers(0, 12) | scalars), draw(st.none() | st.integers(-1, 10**9) | scalars))


@hostile
@given(reliability_args())
def test_reliability(args):
    data, gs, reverse, niter, n = args
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        res = expect_clean(lambda: vorlan.reliability(data, gs, reverse=reverse, niter=niter, n=n))
    if res is not None:
        assert len(res.items) == len(res.loadings) == len(res.residuals)
        assert list(res.groups.index) == list(res.loadings.columns)
        assert res.to_json().startswith("{")
