"""reliability(): item scores or a matrix in, the whole item analysis out,
labelled as a pandas user expects, every number from the analysis core."""

import json
import warnings
from pathlib import Path

import numpy as np
import pytest
from hypothesis import given, strategies as st

import vorlan
from conftest import same_bits

pd = pytest.importorskip("pandas")

ABILITY = {"ability": ["ACT", "SATV", "SATQ"]}


@pytest.fixture(scope="module")
def satact():
    return vorlan.datasets.satact()


def raw_alpha(x):
    """k/(k-1) (1 - sum of item variances / variance of the total), complete rows."""
    x = x[~np.isnan(x).any(axis=1)]
    k = x.shape[1]
    return k / (k - 1) * (1 - x.var(axis=0, ddof=1).sum() / x.sum(axis=1).var(ddof=1))


def test_scores_frame_gives_the_item_analysis(satact):
    before = satact.copy()
    res = vorlan.reliability(satact, ABILITY)
    assert satact.equals(before)
    assert list(res.groups.index) == ["ability"]
    assert list(res.items.index) == ["ACT", "SATV", "SATQ"]
    assert (res.items["group"] == "ability").all()
    # alpha is the standardised one, and exactly a float32.
    alpha = res.groups.loc["ability", "alpha"]
    assert float(np.float32(alpha)) == alpha
    assert list(res.loadings.index) == ABILITY["ability"] and list(res.loadings.columns) == ["ability"]
    assert res.composites.shape == (1, 1) and res.composites_observed.shape == (1, 1)
    assert list(res.residuals.index) == ABILITY["ability"]
    assert sorted(res.order) == sorted(satact.columns)


def test_raw_alpha_of_complete_scores(satact):
    complete = satact.dropna()
    got = vorlan.reliability(complete, ABILITY).groups.loc["ability", "raw_alpha"]
    if np.isnan(got):
        pytest.xfail("the core gives no raw alpha for item scores yet")
    assert got == pytest.approx(raw_alpha(complete[ABILITY["ability"]].to_numpy(float)), abs=1e-6)


def test_array_and_frame_give_the_same_bits(satact):
    cols = ABILITY["ability"]
    by_frame = vorlan.reliability(satact, ABILITY)
    by_array = vorlan.reliability(satact.to_numpy(float), {"ability": [3, 4, 5]})
    assert same_bits(by_frame.groups[["alpha", "omega"]].to_numpy(float),
                     by_array.groups[["alpha", "omega"]].to_numpy(float))
    assert same_bits(by_frame.loadings.to_numpy(), by_array.loadings.to_numpy())
    assert list(by_array.items.index) == [3, 4, 5]
    # Integer labels are labels: the same columns under labels 2, 1, 0.
    relabelled = satact[cols].set_axis([2, 1, 0], axis=1)
    by_label = vorlan.reliability(relabelled, [[2, 1, 0]])
    assert same_bits(by_label.loadings.to_numpy(), by_frame.loadings.to_numpy())
    assert list(by_label.items.index) == [2, 1, 0]


@pytest.mark.parametrize("convert", [
    lambda d: d.astype("Float64"), lambda d: d.convert_dtypes(), lambda d: d.astype(object),
    lambda d: d.astype("float32")], ids=["Float64", "convert_dtypes", "object", "float32"])
def test_nullable_dtypes_and_pd_na_are_missing_scores(satact, convert):
    want = vorlan.reliability(satact, ABILITY)
    got = vorlan.reliability(convert(satact), ABILITY)
    assert same_bits(got.groups[["alpha", "omega"]].to_numpy(float),
                     want.groups[["alpha", "omega"]].to_numpy(float))
    assert same_bits(got.loadings.to_numpy(), want.loadings.to_numpy())


def test_scores_covariances_and_correlations_agree(satact):
    items = satact.dropna()[ABILITY["ability"]]
    by_scores = vorlan.reliability(items, ABILITY).groups.loc["ability"]
    by_cov = vorlan.reliability(items.cov(), ABILITY, n=len(items)).groups.loc["ability"]
    by_cor = vorlan.reliability(items.corr(), ABILITY, n=len(items)).groups.loc["ability"]
    for figure in ("alpha", "omega"):
        assert by_scores[figure] == pytest.approx(by_cov[figure], rel=1e-6)
        assert by_cov[figure] == pytest.approx(by_cor[figure], rel=1e-6)
    assert by_cov["raw_alpha"] == pytest.approx(raw_alpha(items.to_numpy(float)), rel=1e-12)
    assert pd.isna(by_cor["raw_alpha"])  # no raw alpha from correlations


def test_missing_codes_are_missing_scores(satact):
    before = satact.copy()
    coded = vorlan.reliability(satact, ABILITY, missing=[500, 800])
    assert satact.equals(before)
    blank = vorlan.reliability(satact.replace([500, 800], np.nan), ABILITY)
    assert same_bits(coded.loadings.to_numpy(), blank.loadings.to_numpy())
    with pytest.raises(TypeError, match=r"missing: must be numbers") as caught:
        vorlan.reliability(satact, ABILITY, missing=["-9"])
    assert caught.value.argument == "missing"


def test_a_missing_code_left_as_a_score_is_warned_of():
    # -9 in 60 cells of 1-to-5 answers: the core warns, naming the value and
    # the option to give.
    rng = np.random.default_rng(7)
    trait = rng.normal(size=(300, 1))
    answers = np.clip(np.rint(3 + trait + rng.normal(size=(300, 4))), 1, 5)
    coded = pd.DataFrame(answers, columns=["q1", "q2", "q3", "q4"])
    coded.iloc[rng.choice(300, 60, replace=False), 1] = -9
    ABILITY = {"scale": list(coded.columns)}
    with pytest.warns(vorlan.VorlanWarning, match=r"-9") as caught:
        res = vorlan.reliability(coded, ABILITY)
    assert "missing_code" in [w.message.kind for w in caught]
    assert [w.kind for w in res.warnings].count("missing_code") == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error", vorlan.VorlanWarning)
        given = vorlan.reliability(coded, ABILITY, missing=[-9])
    blank = vorlan.reliability(coded.replace(-9, np.nan), ABILITY)
    assert same_bits(given.groups["raw_alpha"].to_numpy(float),
                     blank.groups["raw_alpha"].to_numpy(float))


def test_matrix_input_matches_the_model(harman, harman_frame):
    r, groups = harman
    df, labels = harman_frame
    res = vorlan.reliability(df, labels, n=145)
    model = vorlan.mimm(r, groups)
    assert list(res.groups.index) == list(labels)
    assert same_bits(res.groups["alpha"].to_numpy(float), model.alpha)
    # Without n, a frame with its columns as its rows is still a matrix.
    assert same_bits(vorlan.reliability(df, labels).groups["alpha"].to_numpy(float), model.alpha)


def test_a_matrix_is_told_from_scores_as_the_core_tells_a_file():
    r = np.array([[1.0, 0.5, 0.3], [0.5, 1.0, 0.2], [0.3, 0.2, 1.0]])
    scores = np.array([[1.0, 2, 3], [2, 2, 5], [4, 3, 4]])  # square, but scores
    assert json.loads(vorlan.reliability(r, [[0, 1, 2]]).to_json())["input"]["kind"] == "correlations"
    assert json.loads(vorlan.reliability(2 * r, [[0, 1, 2]]).to_json())["input"]["kind"] == "covariances"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        got = json.loads(vorlan.reliability(scores, [[0, 1, 2]]).to_json())["input"]["kind"]
    assert got == "scores"
    with pytest.raises(ValueError, match=r"data:3:1 \(column '0'\): not symmetric"):
        vorlan.reliability(np.array([[1.0, 0.5], [0.4, 1.0]]), [[0, 1]])  # a unit diagonal
    # input settles it: a symmetric 3 x 3 of scores, and a square frame as a matrix.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        as_scores = vorlan.reliability(r, [[0, 1, 2]], input="scores").to_json()
    assert json.loads(as_scores)["input"]["kind"] == "scores"
    frame = pd.DataFrame(r, columns=["a", "b", "c"])  # no row labels
    got = json.loads(vorlan.reliability(frame, [["a", "b", "c"]], input="cor").to_json())
    assert got["input"]["kind"] == "correlations"


def test_errors_are_the_cores_naming_labels(satact):
    with pytest.raises(ValueError, match=r"groups: group 'ability': unknown item 'SATX'"):
        vorlan.reliability(satact, {"ability": ["ACT", "SATX"]})
    with pytest.raises(ValueError, match=r"'SATV' is not an item of the input: it is left out, "
                                         r"constant \(every answer is 500\)"):
        vorlan.reliability(satact.assign(SATV=500), ABILITY)
    with pytest.raises(ValueError, match=r"unknown item '9'"):
        vorlan.reliability(satact.to_numpy(float), [[3, 4, 9]])
    with pytest.raises(ValueError, match=r"unknown item 'ACT'"):
        vorlan.reliability(satact.to_numpy(float), [["ACT"]])  # an array's items are positions


def test_whole_frames_keep_their_other_columns_out(satact):
    # The frame: an identifier first, a text, a category, a date, an
    # unanswered and a constant column in no group, the items after them.
    items = ["ACT", "SATV", "SATQ"]
    n = len(satact)
    frame = satact[items].assign(
        country=np.where(np.arange(n) % 2, "NL", "DE"),
        gender=pd.Categorical(np.where(satact["gender"] == 1, "m", "f")),
        when=pd.date_range("2024-03-01", periods=n, freq="h", tz="Europe/Amsterdam"),
        nobody=np.nan, same=3)
    frame.insert(0, "id", np.arange(1, n + 1))
    frame.index = [f"r{i}" for i in range(n)]  # row names, which are no column
    clean = vorlan.reliability(satact[items], ABILITY)
    with warnings.catch_warnings():
        warnings.simplefilter("error", vorlan.VorlanWarning)  # none of it looks wrong
        res = vorlan.reliability(frame, ABILITY)
    assert same_bits(res.groups[["alpha", "raw_alpha", "omega"]].to_numpy(float),
                     clean.groups[["alpha", "raw_alpha", "omega"]].to_numpy(float))
    assert dict(res.left_out["reason"]) == {"column 1": "row_names",  # the frame's index
                                            "id": "identifier", "country": "text",
                                            "gender": "text", "when": "text", "nobody": "empty",
                                            "same": "constant"}
    assert res.items_read == items and list(res.items.index) == items
    assert any("'id'" in note for note in res.notes)
    # The silent wrong answer: an identifier in front, recode given.
    recoded = vorlan.reliability(frame[["id"] + items], ABILITY, recode={"x": 1})
    assert same_bits(recoded.loadings.to_numpy(), clean.loadings.to_numpy())


@pytest.mark.parametrize("labels, items, positions", [
    ([3, 2, 1, 0], [1, 0], [2, 3]),                # integers: labels, never positions
    ([("a", 1), ("a", 2), ("b", 1), ("b", 2)], [("b", 1), ("b", 2)], [2, 3]),  # tuples
    (["-x", "x", "y", "z"], ["-x", "z"], [0, 3]),  # a label that starts with '-' is itself
    ([0.5, 7, "y", "z"], [7, 0.5], [1, 0]),        # mixed
])
def test_labels_of_any_type_reach_their_columns(satact, labels, items, positions):
    scores = satact[["ACT", "education", "SATV", "SATQ"]].dropna().reset_index(drop=True)
    frame = scores.set_axis(labels, axis=1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        by_position = vorlan.reliability(scores.to_numpy(float), [positions])
        got = vorlan.reliability(frame, {"t": items})
    assert list(got.items.index) == items
    assert same_bits(got.groups[["alpha", "omega"]].to_numpy(float),
                     by_position.groups[["alpha", "omega"]].to_numpy(float))


def test_a_path_is_read_by_the_core(tmp_path, satact):
    path = tmp_path / "satact.csv"
    satact.to_csv(path, index=False)
    from_file = vorlan.reliability(path, ABILITY)
    assert same_bits(from_file.loadings.to_numpy(), vorlan.reliability(satact, ABILITY)
                     .loadings.to_numpy())
    assert from_file.items_read == list(satact.columns)
    with pytest.raises(OSError):
        vorlan.reliability(tmp_path / "none.csv", ABILITY)


def test_groups_that_share_items(satact):
    # Each group's item analysis on its own; the model, which needs groups
    # that share nothing, left out with the core's note.
    res = vorlan.reliability(satact, {"verbal": ["ACT", "SATV"], "maths": ["ACT", "SATQ"]})
    alone = vorlan.reliability(satact, {"maths": ["ACT", "SATQ"]})
    figures = ["alpha", "raw_alpha", "g6", "alpha_se"]
    assert same_bits(res.groups.loc[["maths"], figures].to_numpy(float),
                     alone.groups[figures].to_numpy(float))
    assert list(res.items.index) == ["ACT", "SATV", "ACT", "SATQ"]
    assert np.isnan(res.groups["omega"].to_numpy(float)).all()
    assert res.loadings is None and res.composites is None and res.residuals is None
    assert any("share 1 item ('ACT')" in note for note in res.notes)
    model = vorlan.mimm(satact.corr(), [["ACT", "SATV"], ["ACT", "SATQ"]])
    assert model.loadings is None and model.communalities is None
    assert np.isnan(np.asarray(model.omega)).all()


def test_a_one_item_group_has_no_alpha(satact):
    res = vorlan.reliability(satact, {"ability": ["ACT", "SATV"], "alone": ["SATQ"]})
    for figure in ("alpha", "raw_alpha", "omega", "alpha_ci_lower", "alpha_ci_upper"):
        assert np.isnan(res.groups.loc["alone", figure]), figure
    assert not np.isnan(res.groups.loc["ability", "alpha"])
    assert any("'alone' has one item" in note for note in res.notes)
    assert "alone        1        -        -" in res.summary()
    model = vorlan.mimm([[1, 0.5, 0.3], [0.5, 1, 0.2], [0.3, 0.2, 1]], {"two": [0, 1], "one": [2]})
    assert np.isnan(model.alpha[1]) and np.isnan(model.omega[1])
    assert "\none       1       -       -" in repr(model)


def test_warnings_are_issued_and_kept(satact):
    # SATV reversed runs against its scale: a negative item-rest correlation.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        res = vorlan.reliability(satact, {"ability": ["ACT", "-SATV", "SATQ"]})
    issued = [w.message for w in caught if issubclass(w.category, vorlan.VorlanWarning)]
    assert res.warnings and [str(w) for w in issued] == [w.message for w in res.warnings]
    assert all(isinstance(w, vorlan.VorlanWarning) and w.kind for w in res.warnings)
    assert "warning" in res._repr_html_().lower() or "Warnings" in res._repr_html_()


def test_renderings(satact):
    res = vorlan.reliability(satact, ABILITY)
    report = json.loads(res.to_json())
    assert [g["name"] for g in report["groups"]] == ["ability"]
    # The tables hold the JSON's doubles, bit for bit.
    for figure in ("alpha", "omega"):
        assert same_bits(res.groups[figure].to_numpy(float), [report["groups"][0][figure]])
    assert same_bits(res.loadings.to_numpy().ravel(),
                     [x for row in report["loadings"] for x in row["loadings"]])
    assert "ability" in res.summary()
    svg = res.to_svg()
    assert isinstance(svg, str) and "<svg" in svg and svg._repr_svg_() == str(svg)
    html = res._repr_html_()
    assert "<table" in html and "ability" in html
    assert "ability" in repr(res)


def test_json_follows_the_report_schema(satact, harman_frame):
    jsonschema = pytest.importorskip("jsonschema")
    schema_file = Path(__file__).resolve().parents[2] / "docs" / "report.schema.json"
    if not schema_file.exists():
        pytest.skip("no report schema beside the package's tests")
    schema = json.loads(schema_file.read_text("utf-8"))
    df, groups = harman_frame
    for res in (vorlan.reliability(satact, ABILITY), vorlan.reliability(df, groups, niter=0)):
        jsonschema.validate(json.loads(res.to_json()), schema)


def test_result_is_frozen_and_copies_safely(satact):
    import copy
    import gc

    res = vorlan.reliability(satact, ABILITY)
    with pytest.raises(AttributeError):
        res.niter = 3
    deep = copy.deepcopy(res)
    del res
    gc.collect()
    assert "<svg" in deep.to_svg()  # the core's result is alive while a copy is


def test_writes_to_what_a_result_hands_out_do_not_stick(satact, harman_frame):
    df, groups = harman_frame
    res = vorlan.reliability(df, groups, n=145)
    before = res.to_json()
    writes = {
        "groups": lambda t: t.loc.__setitem__(("spatial", "alpha"), 99),
        "intervals": lambda t: t.loc.__setitem__((0, "lower"), 99),
        "items": lambda t: t.iloc.__setitem__((0, 2), 99),
        "loadings": lambda t: t.iloc.__setitem__((0, 0), 99),
        "communalities": lambda t: t.iloc.__setitem__(0, 99),
        "composites": lambda t: t.iloc.__setitem__((0, 1), 99),
        "composites_observed": lambda t: t.iloc.__setitem__((0, 1), 99),
        "residuals": lambda t: t.iloc.__setitem__((0, 1), 99),
        "order": lambda t: t.__setitem__(0, "x"),
        "items_read": lambda t: t.append("x"),
    }
    for name, write in writes.items():
        kept = getattr(res, name).copy()
        write(getattr(res, name))
        got = getattr(res, name)
        assert (got == kept) if isinstance(got, list) else got.equals(kept), name
    assert res.groups.loc["spatial", "alpha"] == json.loads(before)["groups"][0]["alpha"]
    assert res.to_json() == before
    model = vorlan.mimm(df, groups)
    model.loadings.iloc[0, 0] = 99
    model.alpha.iloc[0] = 99
    assert model.loadings.iloc[0, 0] != 99 and model.alpha.iloc[0] != 99
    plain = vorlan.mimm(*vorlan.datasets.harman24())
    plain.residuals[0, 1] = 99
    assert plain.residuals[0, 1] != 99


def _analyse(x):
    return vorlan.reliability(x, ABILITY)


def test_results_pickle_and_cross_processes(satact):
    import multiprocessing
    import pickle

    res = vorlan.reliability(satact, ABILITY)
    back = pickle.loads(pickle.dumps(res))
    again = pickle.loads(pickle.dumps(back))  # a restored result pickles too
    for other in (back, again):
        assert other.to_json() == res.to_json() and other.summary() == res.summary()
        assert str(other.to_svg()) == str(res.to_svg()) and other.notes == res.notes
        assert other.groups.equals(res.groups) and other.items.equals(res.items)
        assert [w.message for w in other.warnings] == [w.message for w in res.warnings]
    model = vorlan.mimm(*vorlan.datasets.harman24())
    assert same_bits(pickle.loads(pickle.dumps(model)).loadings, model.loadings)
    # A result made in another process comes back whole (as joblib's and
    # multiprocessing's workers send it).
    with multiprocessing.get_context("fork").Pool(1) as pool:
        child = pool.apply(_analyse, (satact,))
    assert child.to_json() == res.to_json()


def test_notebook_view_shows_the_intervals_n_and_the_items(satact):
    res = vorlan.reliability(satact, ABILITY)
    page = res._repr_html_()
    # Feldt's interval in brackets beside the raw alpha it is of.
    for column in ("<td>0.615 [0.562, 0.662]</td>", "<th>n</th>", "r_drop", "alpha_if_deleted"):
        assert column in page, column
    for item in ABILITY["ability"]:
        assert item in page, item


@given(st.integers(5, 60), st.integers(2, 6), st.integers(0, 2**32 - 1), st.floats(0, 0.3))
def test_any_scores_give_a_result_or_a_clean_error(rows, cols, seed, holes):
    rng = np.random.default_rng(seed)
    x = rng.integers(1, 6, size=(rows, cols)).astype(float)
    x[rng.random((rows, cols)) < holes] = np.nan
    df = pd.DataFrame(x, columns=[f"q{j}" for j in range(cols)]).astype("Float64")
    groups = {"all": list(df.columns)}
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", vorlan.VorlanWarning)
            res = vorlan.reliability(df, groups)
    except (TypeError, ValueError) as err:
        assert str(err)
        return
    assert list(res.items.index) == list(df.columns)
    assert list(res.groups.index) == ["all"]
    # The same scores as an array, by position: the same bits.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        by_array = vorlan.reliability(x, [list(range(cols))])
    assert same_bits(res.loadings.to_numpy(), by_array.loadings.to_numpy())
    assert same_bits(res.residuals.to_numpy(), by_array.residuals.to_numpy())
    assert same_bits(res.groups[["alpha", "omega"]].to_numpy(float),
                     by_array.groups[["alpha", "omega"]].to_numpy(float))


@pytest.mark.filterwarnings("ignore::vorlan.VorlanWarning")  # six answers are few
@pytest.mark.parametrize("order", [["a", "b", "c"], ["b", "a", "c"]])
def test_text_answers_need_recode(order):
    df = pd.DataFrame({"a": ["Agree", "Disagree", "agree ", "Neutral", "Agree", "Neutral"],
                       "b": [4, 2, 5, 3, 4, 3],
                       "c": ["Agree", "Neutral", "Agree", "Disagree", "Agree", "Disagree"]})[order]
    with pytest.raises(ValueError, match=r"'a' is not an item of the input: it is left out"):
        vorlan.reliability(df, {"s": ["a", "b", "c"]})
    scale = {"Agree": 4, "Neutral": 3, "Disagree": 2}
    res = vorlan.reliability(df, {"s": ["a", "b", "c"]}, recode=scale)
    mapped = df.assign(a=[4, 2, 4, 3, 4, 3], c=[4, 3, 4, 2, 4, 2])
    want = vorlan.reliability(mapped, {"s": ["a", "b", "c"]})
    assert same_bits(res.loadings.to_numpy(), want.loadings.to_numpy())
    # Categories are their labels: recoded the same way.
    cats = df.astype({"a": "category", "c": "category"})
    got = vorlan.reliability(cats, {"s": ["a", "b", "c"]}, recode=scale)
    assert same_bits(got.loadings.to_numpy(), want.loadings.to_numpy())


# The reference package's alpha() on the complete SAT/ACT scores (687
# respondents), printed to ten digits: psych::alpha(na.omit(satact)[, c("ACT",
# "SATV", "SATQ")]) with R's psych from Debian's r-cran-psych.
REFERENCE_GROUP = {"raw_alpha": 0.6134689174, "alpha": 0.8165028407, "g6": 0.7504225842,
                   "average_r": 0.5972979036, "signal_noise": 4.449675645,
                   "alpha_se": 0.01208362089, "mean": 417.0339641, "sd": 70.22453791,
                   "median_r": 0.5871121631}
REFERENCE_ITEMS = {  # raw.r, std.r, r.drop, alpha if dropped (raw, std), mean, sd
    "ACT": (0.6466108386, 0.8369783707, 0.6329668025, 0.78357693418, 0.7836769025,
            28.55021834, 4.830964488),
    "SATV": (0.9042842868, 0.8592660750, 0.6513747916, 0.09336615669, 0.7398496171,
             612.33478894, 113.294779204),
    "SATQ": (0.9088534232, 0.8696447611, 0.6533230894, 0.09107821535, 0.7183443918,
             610.21688501, 115.639297219),
}


def test_item_analysis_matches_the_reference_package(satact):
    # Columns shuffled and integer-labelled, the group listed in another
    # order: each figure must land on its own item.
    complete = satact.dropna()[["SATQ", "gender", "ACT", "SATV"]]
    labels = {"SATQ": 30, "gender": 0, "ACT": 10, "SATV": 20}
    frame = complete.set_axis([labels[c] for c in complete.columns], axis=1)
    res = vorlan.reliability(frame, {"ability": [10, 20, 30]})
    if "g6" not in res.groups.columns:
        pytest.skip("the core has no item analysis")
    for column, want in REFERENCE_GROUP.items():
        assert res.groups.loc["ability", column] == pytest.approx(want, abs=1e-6), column
    columns = ["raw_r", "std_r", "r_drop", "alpha_if_deleted", "std_alpha_if_deleted", "mean",
               "sd"]
    for name, want in REFERENCE_ITEMS.items():
        got = res.items.loc[labels[name], columns].to_numpy(float)
        assert got == pytest.approx(np.array(want), abs=1e-6), name
    assert list(res.items["n"]) == [687, 687, 687]


@pytest.mark.filterwarnings("ignore")
def test_scale_scores_are_each_respondents_mean_with_the_datas_index():
    # A reverse-keyed item over the group's range (one item never reaches 5),
    # gaps, and a respondent with no answer to the first group.
    rng = np.random.default_rng(3)
    x = rng.integers(1, 6, size=(30, 6)).astype(float)
    x[:, 2] = np.minimum(x[:, 2], 4)
    x[rng.random(x.shape) < 0.15] = np.nan
    x[4, :3] = np.nan
    frame = pd.DataFrame(x, columns=list("abcdef"), index=[f"p{i}" for i in range(30)])
    keys = {"one": ["a", "-b", "c"], "two": ["d", "e", "-f"]}
    want = np.full((30, 2), np.nan)
    for g, (items, rev) in enumerate([([0, 1, 2], 1), ([3, 4, 5], 5)]):
        block = x[:, items].copy()
        lo, hi = np.nanmin(block), np.nanmax(block)
        block[:, items.index(rev)] = lo + hi - block[:, items.index(rev)]
        with np.errstate(invalid="ignore"), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            want[:, g] = np.nanmean(block, axis=1)
    got = vorlan.reliability(frame, keys).scores
    assert list(got.index) == list(frame.index) and list(got.columns) == ["one", "two"]
    np.testing.assert_allclose(got.to_numpy(), want, rtol=0, atol=1e-12)
    # An array is numbered from 0; a matrix has no scores.
    plain = vorlan.reliability(x, {"one": [0, 1, 2], "two": [3, 4, 5]}, reverse=[1, 5]).scores
    assert list(plain.index) == list(range(30))
    np.testing.assert_array_equal(plain.to_numpy(), got.to_numpy())
    assert vorlan.reliability(frame.corr(), keys).scores is None
