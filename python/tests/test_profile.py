import numpy as np
import pytest
from hypothesis import example, given, strategies as st
from hypothesis.extra.numpy import arrays

import vorlan
from conftest import same_bits


@pytest.mark.parametrize("leave_pair_out, mode", [(True, 0), (False, 1)])
@pytest.mark.parametrize("power, ipow", [(1, 100), (1.0, 100), (2, 200), (0.5, 50),
                                         (-1, -100), (0.33, 33), (0.29, 29), (1.37, 137)])
def test_proportionality_equals_the_direct_call(direct, harman, leave_pair_out, mode, power, ipow):
    r, _ = harman
    by_hand = np.asfortranarray(r.copy())
    direct.prop(by_hand, mode, ipow)
    assert same_bits(vorlan.proportionality(r, leave_pair_out, power), by_hand)


def test_leave_pair_out_worked_case():
    r = np.array([[1, 0.5, 0.25], [0.5, 1, -0.125], [0.25, -0.125, 1]])
    p = vorlan.proportionality(r)
    assert same_bits(p, [[1, -1, -1], [-1, 1, 1], [-1, 1, 1]])
    assert same_bits(vorlan.proportionality(r, power=2), np.ones((3, 3)))
    assert np.isnan(vorlan.proportionality(r, power=0.5)[0, 1:]).all()
    assert same_bits(vorlan.proportionality([[3.0]]), [[1.0]])


@st.composite
def correlations(draw):
    n = draw(st.integers(1, 10))
    a = draw(arrays(np.float64, (n, n), elements=st.floats(-1, 1)))
    upper = np.triu(a, 1)
    return upper + upper.T + np.eye(n)


# The norms are rounded to single precision, so a cosine of two equal
# profiles may come out a rounding of single above 1 (2e-8 for the example).
COSINE_BOUND = 1 + 2 * float(np.finfo(np.float32).eps)


@given(correlations())
@example(np.array([[1.0, -0.2, 1.0], [-0.2, 1.0, -0.2], [1.0, -0.2, 1.0]]))
def test_whole_profiles_give_cosines(r):
    p = vorlan.proportionality(r, leave_pair_out=False)
    assert same_bits(p, p.T)
    assert same_bits(np.diagonal(p), np.ones(r.shape[0]))
    assert np.all(np.abs(p) <= COSINE_BOUND)


def test_frame_labels_kept():
    pytest.importorskip("pandas")
    r, _ = vorlan.datasets.harman24(as_frame=True)
    p = vorlan.proportionality(r, power=2)
    assert p.index.equals(r.index) and p.columns.equals(r.columns)
    assert same_bits(p.to_numpy(), vorlan.proportionality(r.to_numpy(), power=2))
