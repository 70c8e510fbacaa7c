"""pandas habits: a DataFrame's items are its labels (integers too), nullable
dtypes and pd.NA are numbers and missing values, errors name labels."""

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
