import numpy as np
import pytest
from hypothesis import given, strategies as st
from hypothesis.extra.numpy import arrays

import vorlan
from conftest import same_bits

# Entries that tie often, zeros (and their sign) included.
TIES = st.sampled_from([0.0, -0.0, 0.1, -0.1, 0.7, -0.7, 0.5, 1.0])


@st.composite
def symmetric(draw, max_n=12):
    """A correlation matrix: exactly symmetric, unit diagonal, ties often."""
    n = draw(st.integers(1, max_n))
    a = draw(arrays(np.float64, (n, n), elements=TIES | st.floats(-1, 1)))
    upper = np.triu(a, 1)
    return upper + upper.T + np.eye(n)


def test_chain_order_worked_case(r4, direct):
    assert list(vorlan.chain_order(r4)) == [2, 0, 1, 3]
    assert list(vorlan.chain_order(r4, first=3)) == [3, 1, 2, 0]
    assert list(vorlan.chain_order([[2.0]])) == [0]  # a covariance matrix of one item
    assert vorlan.chain_order(r4).dtype == np.intp


@pytest.mark.parametrize("tie, chosen", [(0.7, 4), (0.1, 2)])
def test_chain_order_ties(direct, tie, chosen):
    # From variable 0, variables 2 and 4 tie: single(0.7) lies below 0.7, so
    # the later one wins; single(0.1) lies above 0.1, so the earlier one.
    r = np.full((5, 5), 0.05)
    np.fill_diagonal(r, 1.0)
    r[0, 2] = r[2, 0] = r[0, 4] = r[4, 0] = tie
    order = vorlan.chain_order(r, first=0)
    assert order[1] == chosen
    assert list(order + 1) == list(direct.ordr(np.asfortranarray(r), 1))


@given(symmetric(), st.data())
def test_chain_order_is_the_direct_permutation(direct, r, data):
    first = data.draw(st.none() | st.integers(0, r.shape[0] - 1))
    order = vorlan.chain_order(r, first)
    assert sorted(order) == list(range(r.shape[0]))
    assert list(order + 1) == list(direct.ordr(np.asfortranarray(r), 0 if first is None else first + 1))
    if first is not None:
        assert order[0] == first
    # Only absolute values count: reflecting variables changes nothing.
    assert list(vorlan.chain_order(vorlan.reflect(r, [0]), first)) == list(order)


@given(symmetric())
def test_rearrange_by_chain_order_is_numpy_indexing(r):
    order = vorlan.chain_order(r)
    assert same_bits(vorlan.rearrange(r, order), r[np.ix_(order, order)])


def test_rearrange_selects_and_repeats(r4, direct):
    assert same_bits(vorlan.rearrange(r4, [2, 0]), [[1.0, 0.6], [0.6, 1.0]])
    out = vorlan.rearrange(r4, [1, 1, 3])
    assert same_bits(out, r4[np.ix_([1, 1, 3], [1, 1, 3])])
    by_hand = np.asfortranarray(r4)
    direct.rrdr(by_hand, np.array([2, 2, 4], np.int32))
    assert same_bits(out, by_hand[:3, :3])


@given(symmetric(), st.lists(st.integers(0, 11), max_size=6))
def test_reflect_twice_is_the_identity(r, listed):
    listed = [v % r.shape[0] for v in listed]
    once = vorlan.reflect(r, listed)
    assert same_bits(vorlan.reflect(once, listed), r)
    assert same_bits(vorlan.reflect(r, listed + listed), r)
    # Once: each entry's sign flips once per listed end, the diagonal stays.
    odd = np.bincount(listed, minlength=r.shape[0]) % 2 == 1
    flip = odd[:, None] ^ odd[None, :]
    np.fill_diagonal(flip, False)
    assert same_bits(once, np.where(flip, -r, r))


def test_reflect_is_a_sign_bit_flip(r4, direct):
    r = r4.copy()
    r[0, 1] = r[1, 0] = 0.0
    out = vorlan.reflect(r, [1])
    assert np.signbit(out[0, 1]) and np.signbit(out[1, 0]) and out[1, 1] == 1.0
    by_hand = np.asfortranarray(r)
    direct.rflt(by_hand, np.array([2], np.int32))
    assert same_bits(out, by_hand)
    assert same_bits(vorlan.reflect(r, []), r)
    assert same_bits(vorlan.reflect(r, np.int64(1)), out)


def test_frames_keep_their_labels(r4):
    pd = pytest.importorskip("pandas")
    names = ["a", "b", "c", "d"]
    df = pd.DataFrame(r4, index=names, columns=names)
    before = df.copy()
    assert list(vorlan.chain_order(df)) == list(vorlan.chain_order(r4))
    assert list(vorlan.chain_order(df, first="d")) == [3, 1, 2, 0]
    out = vorlan.rearrange(df, ["c", "a", "b"])
    assert list(out.index) == list(out.columns) == ["c", "a", "b"]
    assert out.equals(df.loc[["c", "a", "b"], ["c", "a", "b"]])
    flipped = vorlan.reflect(df, "b")
    assert list(flipped.columns) == names and flipped.loc["a", "b"] == -0.2
    assert df.equals(before)


def test_rounding_asymmetry_is_accepted_and_each_pair_made_its_mean():
    # numpy.corrcoef divides by the two standard deviations in either order,
    # so mirrored entries may differ in the last bit; the core takes the
    # mean of each pair, the same whichever triangle is stored first.
    r = np.corrcoef(np.random.default_rng(3).standard_normal((50, 12)), rowvar=False)
    assert not same_bits(r, r.T)
    mean = (r + r.T) / 2
    np.fill_diagonal(mean, 1.0)
    assert same_bits(vorlan.rearrange(r, range(12)), mean)
    assert same_bits(vorlan.proportionality(r), vorlan.proportionality(np.ascontiguousarray(r.T)))


def test_a_matrix_file_by_its_path(tmp_path, harman_frame):
    df, groups = harman_frame
    path = tmp_path / "harman.csv"
    df.to_csv(path)  # row names first, as a spreadsheet saves a matrix
    assert list(vorlan.chain_order(path)) == list(vorlan.chain_order(df))
    by_path = vorlan.proportionality(str(path))
    assert list(by_path.columns) == list(df.columns)
    assert same_bits(by_path.to_numpy(), vorlan.proportionality(df).to_numpy())
    model = vorlan.mimm(path, groups)
    assert same_bits(np.asarray(model.omega), np.asarray(vorlan.mimm(df, groups).omega))
