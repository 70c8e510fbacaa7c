"""pandas habits: a DataFrame's items are its labels (integers too), every
dtype reaches the core as its kind (nullable numbers and pd.NA as numbers
and missing values, text, booleans, dates and the rest as a file's text),
errors name labels."""

import numpy as np
import pytest

import vorlan
from conftest import same_bits

pd = pytest.importorskip("pandas")


def test_integer_labels_are_labels_not_positions(r4):
    # Labelled 3, 2, 1, 0 from the first row on: label 0 is position 3.
    df = pd.DataFrame(r4, index=[3, 2, 1, 0], columns=[3, 2, 1, 0])
    by_label = vorlan.mimm(df, [[0, 1]])
    by_position = vorlan.mimm(r4, [[3, 2]])
    assert same_bits(np.asarray(by_label.alpha), by_position.alpha)
    assert same_bits(vorlan.rearrange(df, [0, 1]).to_numpy(), vorlan.rearrange(r4, [3, 2]))
    assert list(vorlan.rearrange(df, [0, 1]).columns) == [0, 1]
    assert vorlan.reflect(df, 0).loc[0, 1] == -r4[3, 2]
    assert list(vorlan.chain_order(df, first=0)) == list(vorlan.chain_order(r4, first=3))
    # numpy integers and arrays of them are labels too.
    assert same_bits(np.asarray(vorlan.mimm(df, [np.array([0, 1])]).alpha), by_position.alpha)
    with pytest.raises(ValueError, match=r"groups: group '0': unknown item '7'"):
        vorlan.mimm(df, [[0, 7]])


@pytest.mark.parametrize("convert", [lambda d: d.astype("Float64"), lambda d: d.astype(object),
                                     lambda d: d.convert_dtypes()],
                         ids=["Float64", "object", "convert_dtypes"])
def test_nullable_and_object_dtypes_are_the_same_numbers(harman_frame, convert):
    df, groups = harman_frame
    want, got = vorlan.mimm(df, groups), vorlan.mimm(convert(df), groups)
    assert same_bits(np.asarray(got.alpha), np.asarray(want.alpha))
    assert same_bits(got.loadings.to_numpy(), want.loadings.to_numpy())
    assert list(got.loadings.index) == list(df.columns)


def test_missing_entries_are_named_by_label(r4):
    names = ["a", "b", "c", "d"]
    df = pd.DataFrame(r4, index=names, columns=names).astype("Float64")
    df.loc["b", "c"] = pd.NA
    with pytest.raises(ValueError, match=r"r:3:4 \(column 'c'\): missing value in a matrix"):
        vorlan.mimm(df, [["a", "b", "c"]])


def test_text_is_read_as_a_file_reads_it(r4):
    # A number written as text is that number, as in a CSV file; any other
    # text is named by the core where it stands.
    names = ["a", "b", "c", "d"]
    df = pd.DataFrame(r4, index=names, columns=names)
    text = df.astype({"c": object})
    text.loc["a", "c"] = "0.6"
    assert same_bits(vorlan.proportionality(text).to_numpy(), vorlan.proportionality(df).to_numpy())
    text.loc["a", "c"] = "x"
    with pytest.raises(ValueError, match=r"r:2:4 \(column 'c'\): not a number: 'x'"):
        vorlan.proportionality(text)


@pytest.mark.parametrize("r", [0.1, 0.2, 0.25, 0.3, 0.5, 0.7, 0.0, -0.4])
def test_two_variables_leave_pair_out_is_nan(r):
    # Leaving the pair's own entries out leaves nothing in either profile.
    out = vorlan.proportionality(np.array([[1.0, r], [r, 1.0]]))
    assert np.isnan(out[0, 1]) and np.isnan(out[1, 0])
    assert out[0, 0] == out[1, 1] == 1.0
    whole = vorlan.proportionality(np.array([[1.0, r], [r, 1.0]]), leave_pair_out=False)
    assert not np.isnan(whole[0, 1])


N = 40
ANSWERS = np.arange(N) % 5 + 1.0
ANSWERS[::7] = np.nan  # a few missing answers


@pytest.mark.parametrize("column", [
    pd.Series(ANSWERS, dtype="Float64"),
    pd.Series(ANSWERS).astype("Int64"),
    pd.Series([pd.NA if np.isnan(v) else int(v) for v in ANSWERS], dtype=object),
    pd.Series([None if np.isnan(v) else v for v in ANSWERS], dtype=object),
    pd.Series(pd.Categorical([None if np.isnan(v) else int(v) for v in ANSWERS])),
    pd.Series(ANSWERS, dtype="float32"),
], ids=["Float64", "Int64", "object-NA", "object-None", "category-of-numbers", "float32"])
def test_a_column_of_numbers_in_any_dtype_is_the_same_item(column):
    rng = np.random.default_rng(3)
    frame = pd.DataFrame({"p": ANSWERS + rng.integers(0, 2, N), "q": ANSWERS + rng.integers(0, 3, N)})
    want = vorlan.reliability(frame.assign(x=ANSWERS), {"s": ["p", "q", "x"]})
    got = vorlan.reliability(frame.assign(x=column), {"s": ["p", "q", "x"]})
    assert same_bits(got.items.drop(columns=["group", "reversed"]).to_numpy(float),
                     want.items.drop(columns=["group", "reversed"]).to_numpy(float))


@pytest.mark.parametrize("column", [
    np.arange(N) % 3 == 0,
    pd.Series(np.where(np.arange(N) % 3 == 0, True, False), dtype="boolean").mask(np.arange(N) % 7 == 0),
    pd.Series(list(np.arange(N) % 3 == 0), dtype=object).mask(np.arange(N) % 7 == 0),
], ids=["bool", "boolean-NA", "object-None"])
def test_a_logical_column_is_scored_0_and_1(column):
    frame = pd.DataFrame({"p": ANSWERS, "q": ANSWERS[::-1], "r": np.roll(ANSWERS, 3)})
    scored = pd.Series(column).astype("float64")
    want = vorlan.reliability(frame.assign(x=scored), {"s": ["p", "q", "r", "x"]})
    got = vorlan.reliability(frame.assign(x=column), {"s": ["p", "q", "r", "x"]})
    assert same_bits(got.items.drop(columns=["group", "reversed"]).to_numpy(float),
                     want.items.drop(columns=["group", "reversed"]).to_numpy(float))
    assert same_bits(got.groups["raw_alpha"].to_numpy(float), want.groups["raw_alpha"].to_numpy(float))


@pytest.mark.parametrize("column", [
    pd.Series(["x", None] * (N // 2), dtype="string"),
    pd.date_range("2024-01-01", periods=N, freq="D"),
    pd.date_range("2024-03-30", periods=N, freq="h", tz="Europe/Amsterdam"),
    pd.to_timedelta(np.arange(N), unit="s"),
    pd.Categorical(["lo", "hi"] * (N // 2), categories=["lo", "hi"], ordered=True),
    pd.Series(["a", "b c", None, pd.NA] * (N // 4), dtype=object),
    np.arange(N) + 1j,
], ids=["string", "datetime", "datetime-tz", "timedelta", "ordered", "object-text", "complex"])
def test_a_column_of_no_numbers_in_no_group_is_left_out_as_text(column):
    frame = pd.DataFrame({"p": ANSWERS, "q": ANSWERS[::-1], "r": np.roll(ANSWERS, 3)})
    want = vorlan.reliability(frame, {"s": ["p", "q", "r"]})
    got = vorlan.reliability(frame.assign(extra=column), {"s": ["p", "q", "r"]})
    assert dict(got.left_out["reason"]) == {"extra": "text"}
    assert got.items_read == ["p", "q", "r"]
    assert same_bits(got.groups["alpha"].to_numpy(float), want.groups["alpha"].to_numpy(float))


def test_long_form_in_any_order_gives_the_wide_frames_bits():
    rng = np.random.default_rng(4)
    t = rng.normal(size=150)
    wide = pd.DataFrame({f"q{i}": np.clip(np.round(3 + t + rng.normal(size=150)), 1, 5)
                         for i in range(1, 12)})
    wide.iloc[rng.random(wide.shape) < 0.1] = np.nan
    wide.insert(0, "id", np.arange(1, 151))
    long = wide.melt(id_vars="id", var_name="item", value_name="score").dropna()
    long = long.sample(frac=1, random_state=3).reset_index(drop=True)
    groups = {"a": [f"q{i}" for i in range(1, 7)], "b": [f"q{i}" for i in range(7, 12)]}
    one = vorlan.reliability(wide, groups)
    other = vorlan.reliability(long, groups, long=["id", "item", "score"])
    for name in ("groups", "items", "loadings", "residuals"):
        assert getattr(one, name).equals(getattr(other, name)), name
    assert vorlan.correlate(wide).equals(vorlan.correlate(long, long="id,item,score"))
    twice = pd.concat([long, long.iloc[[5]]], ignore_index=True)
    with pytest.raises(ValueError, match="answers item .* twice"):
        vorlan.correlate(twice, long=["id", "item", "score"])
