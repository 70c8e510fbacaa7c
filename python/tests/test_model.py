import numpy as np
import pytest
from hypothesis import given, strategies as st

import vorlan
from conftest import same_bits

HARMAN_IND = np.array([1, 5, 10, 14, 20, 4, 9, 13, 19, 24], dtype=np.int32)


def direct_model(direct, r, ind, niter):
    """mimm_ and resid_ by hand on a matrix whose groups are already runs."""
    ni, nf = r.shape[0], len(ind) // 2
    ext = np.zeros((ni + nf, ni + nf), order="F")
    ext[:ni, :ni] = r
    alpha, omega = direct.mimm(ext, ind, ni, niter)
    res = ext.copy(order="F")
    direct.resid(res, ind, ni)
    return alpha, omega, ext, res[:ni, :ni]


@pytest.mark.parametrize("niter", [0, 1, 10, 25])
def test_mimm_equals_the_direct_call(direct, harman, niter):
    r, groups = harman
    # With no iterations, the core asks the routine for omega (niter -1).
    alpha, omega, ext, res = direct_model(direct, r, HARMAN_IND, niter or -1)
    observed = direct_model(direct, r, HARMAN_IND, -1)[2]
    m = vorlan.mimm(r, groups, niter)
    assert same_bits(m.alpha, alpha)
    assert same_bits(m.omega, omega)
    assert same_bits(m.loadings, ext[:24, 24:])
    assert same_bits(m.composites, ext[24:, 24:])
    assert same_bits(m.composites_observed, observed[24:, 24:])
    assert same_bits(m.communalities, np.diagonal(ext)[:24])
    assert same_bits(m.residuals, res)
    assert np.isnan(m.raw_alpha).all()  # correlations give no raw alpha
    assert list(m.size) == [4, 5, 4, 6, 5]
    assert m.group_names == ("spatial", "verbal", "speed", "memory", "mathematical reasoning")
    assert m.item_names == tuple(range(24)) and m.reflected == () and m.niter == niter


def test_mimm_default_niter_and_omega_without_iterations(harman):
    r, groups = harman
    assert vorlan.mimm.__defaults__[0] == vorlan.DEFAULT_NITER == 10
    none = vorlan.mimm(r, groups, 0)
    assert np.all((0.6 < none.omega) & (none.omega < 1))  # a number, never the placeholder 1
    assert same_bits(none.communalities, np.ones(24))
    assert same_bits(none.composites, none.composites_observed)
    assert np.all((0.6 < vorlan.mimm(r, groups).omega) & (vorlan.mimm(r, groups).omega < 1))


def test_worked_two_item_case(direct):
    m = vorlan.mimm([[1, 0.5], [0.5, 1]], [[0, 1]], niter=1)
    assert m.alpha[0] == float(np.float32(1 / 1.5))
    assert m.omega[0] == float(np.float32(10 / 13))
    assert same_bits(m.communalities, [0.75, 0.75])
    sd = float(np.float32(np.sqrt(2.5)))
    assert same_bits(m.loadings, [[1.25 / sd], [1.25 / sd]])
    x = (1.25 / sd) * ((2.5 / sd) / sd) * (1.25 / sd)
    assert same_bits(m.residuals, [[0.0, 0.5 - x], [0.5 - x, 0.0]])


@st.composite
def grouped_matrices(draw):
    """A symmetric matrix with a random partition of its items into groups,
    each group's items in a random order, and some items possibly left out."""
    n = draw(st.integers(1, 9))
    upper = draw(st.lists(st.floats(-0.9, 0.9), min_size=n * n, max_size=n * n))
    a = np.triu(np.reshape(upper, (n, n)), 1)
    r = a + a.T + np.eye(n)
    items = draw(st.permutations(range(n)))
    kept = draw(st.integers(1, n))
    cuts = sorted(draw(st.sets(st.integers(1, kept - 1), max_size=kept - 1))) if kept > 1 else []
    bounds = [0, *cuts, kept]
    groups = [list(items[a:b]) for a, b in zip(bounds, bounds[1:])]
    return r, groups, draw(st.integers(0, 3))


@given(grouped_matrices())
def test_groups_in_any_order_equal_the_arranged_call(direct, case):
    r, groups, niter = case
    m = vorlan.mimm(r, groups, niter)
    # By hand: the grouped items as consecutive runs; items in no group are
    # left out of the model.
    order = [p for g in groups for p in g]
    sizes = np.array([len(g) for g in groups])
    ind = np.concatenate([np.cumsum(sizes) - sizes + 1, np.cumsum(sizes)]).astype(np.int32)
    alpha, omega, ext, res = direct_model(direct, r[np.ix_(order, order)], ind, niter or -1)
    back = np.argsort(order)  # the grouped items in the order of r
    ni = len(order)
    assert m.item_names == tuple(sorted(order))
    # A group of one item has no alpha or omega: the core gives NaN there.
    alone = sizes == 1
    assert np.isnan(m.alpha[alone]).all() and np.isnan(m.omega[alone]).all()
    assert same_bits(m.alpha[~alone], alpha[~alone])
    assert same_bits(m.omega[~alone], omega[~alone])
    assert same_bits(m.loadings, ext[:ni, ni:][back])
    assert same_bits(m.composites, ext[ni:, ni:])
    assert same_bits(m.communalities, np.diagonal(ext)[:ni][back])
    assert same_bits(m.residuals, res[np.ix_(back, back)])


def test_reverse_keyed_items(harman, harman_frame):
    r, groups = harman
    flipped = r.copy()
    flipped[3, :] *= -1
    flipped[:, 3] *= -1  # the test Flags as its reverse, keyed against the scale
    reference = vorlan.mimm(r, groups)

    by_index = vorlan.mimm(flipped, groups, reverse=[3])
    df, labels = harman_frame
    fdf = df.copy()
    fdf.iloc[:, :] = flipped
    labels = dict(labels, spatial=["VisualPerception", "Cubes", "PaperFormBoard", "-Flags"])
    by_label = vorlan.mimm(fdf, labels)
    for m in (by_index, by_label):
        assert same_bits(np.asarray(m.loadings), reference.loadings)
        assert same_bits(np.asarray(m.alpha), reference.alpha)
        assert same_bits(np.asarray(m.residuals), reference.residuals)
    assert by_index.reflected == (3,) and by_label.reflected == ("Flags",)
    assert by_label.loadings.loc["Flags", "spatial"] > 0.5
    assert "reflected: Flags" in repr(by_label)


def test_frame_labels_round_trip(harman, harman_frame):
    r, groups = harman
    df, labels = harman_frame
    m, mf = vorlan.mimm(r, groups), vorlan.mimm(df, labels)
    assert list(mf.loadings.index) == list(df.columns)
    assert list(mf.loadings.columns) == list(labels)
    assert list(mf.residuals.index) == list(df.columns)
    assert mf.alpha.index.equals(mf.omega.index) and mf.alpha["verbal"] == m.alpha[1]
    assert mf.item_names == tuple(df.columns)
    for field in ("alpha", "omega", "loadings", "composites", "composites_observed",
                  "communalities", "residuals"):
        assert same_bits(np.asarray(getattr(mf, field)), getattr(m, field)), field
    # A DataFrame's items are labels only: a position is not one of them.
    with pytest.raises(ValueError, match=r"groups: group '0': unknown item '0'"):
        vorlan.mimm(df, [np.arange(4)])


def test_items_in_no_group_are_left_out_and_inputs_untouched(harman):
    r, groups = harman
    before = r.copy()
    m = vorlan.mimm(r, {"verbal": groups["verbal"]})
    assert same_bits(r, before)
    assert m.item_names == tuple(groups["verbal"])
    assert m.loadings.shape == (5, 1) and m.residuals.shape == (5, 5)
    alone = vorlan.mimm(r[np.ix_(groups["verbal"], groups["verbal"])], [range(5)])
    assert same_bits(m.loadings, alone.loadings) and same_bits(m.residuals, alone.residuals)


def test_repr_lists_each_group(harman):
    m = vorlan.mimm(*harman)
    text = repr(m)
    assert text.splitlines()[0] == "Model: 24 items in 5 groups, niter=10"
    assert len(text.splitlines()) == 7
    assert f"{m.alpha[1]:6.3f}" in text.splitlines()[3]
    html = m._repr_html_()
    assert html.count("<tr>") == 6 and "mathematical reasoning" in html
    assert "nan" not in repr(vorlan.mimm(*harman, niter=0))
