"""Mistakes raise TypeError or ValueError naming the argument and the entry:
Python's own where a value cannot be handed to the core at all (an array
that is not 2-D, a group that is not a sequence, a number JSON cannot
write), and the core's for every rule of the analysis, with what it said as
attributes. The rules themselves are the conformance cases' business; this
table holds the Python shapes and how the core's answer reaches them."""

import numpy as np
import pytest

import vorlan

R3 = np.array([[1.0, 0.41, 0.2], [0.41, 1.0, 0.3], [0.2, 0.3, 1.0]])


def with_entry(i, j, value, both=True):
    r = R3.copy()
    r[i, j] = value
    if both:
        r[j, i] = value
    return r


MIMM, ORDER, REARRANGE, REFLECT, PROP = (vorlan.mimm, vorlan.chain_order, vorlan.rearrange,
                                         vorlan.reflect, vorlan.proportionality)

CASES = [
    # values that cannot become a table
    (PROP, (np.ones(3),), ValueError, r"r must be 2-D, got an array of shape \(3,\)"),
    (REFLECT, ([[1, 0], [0]], []), ValueError, r"r is not a rectangular array"),
    # the core's reading: a matrix's entries named by their line and column
    (PROP, (np.ones((2, 3)),), ValueError, r"r:4:1: not a square matrix: 2 rows for 3 items"),
    (PROP, (np.array([[1, "x"], [0, 1]], dtype=object),), ValueError,
     r"r:2:2 \(column '1'\): not a number: 'x'"),
    (PROP, (R3 + 0j,), ValueError, r"r: no items: every column is left out"),
    (MIMM, (with_entry(1, 2, np.nan), [[0, 1, 2]]), ValueError,
     r"r:3:3 \(column '2'\): missing value in a matrix"),
    (PROP, ([[1, None], [None, 1]],), ValueError, r"r:2:2 \(column '1'\): missing value"),
    (PROP, (np.ma.masked_array(R3, mask=np.eye(3, dtype=bool)),), ValueError,
     r"r:2:1 \(column '0'\): missing value"),
    (REARRANGE, (with_entry(0, 2, 0.14, both=False), [0]), ValueError,
     r"r:4:1 \(column '0'\): not symmetric: the entry of '2' and '0' is 0.2 below the "
     r"diagonal and 0.14 above it"),
    (ORDER, (np.ones((0, 0)),), ValueError, r"no columns"),
    # groups: Python's shapes, the core's rules (an array's items by their positions' names)
    (MIMM, (R3, [[0], [1, 5]]), ValueError, r"groups: group '1': unknown item '5'"),
    (MIMM, (R3, [[0, -1]]), ValueError, r"groups: -1 is outside 0 to 2147483647"),
    (MIMM, (R3, [[1.5]]), TypeError, r"groups: must be a whole number, not a number \(1.5\)"),
    (MIMM, (R3, [[True]]), TypeError, r"groups: must be an item name \(text\) or a 0-based "
     r"position \(a number\), not a boolean"),
    (MIMM, (R3, [["a"]]), ValueError, r"groups: group '0': unknown item 'a'"),
    (MIMM, (R3, {"a": [0, 1, 1]}), ValueError, r"groups: group 'a': item '1' is listed twice"),
    (MIMM, (R3, [[0], []]), ValueError, r"groups: group '1': group '1' is empty"),
    (MIMM, (R3, {}), ValueError, r"groups: no groups given"),
    (MIMM, (R3, "abc"), ValueError, r"groups: entry 'abc': unknown item 'abc'"),  # the text form
    (MIMM, (R3, 3), TypeError, r"groups must be a mapping of group name to items, a sequence"),
    (MIMM, (R3, [0, 1]), TypeError, r"groups\[0\] must be a sequence of items, not int"),
    # a plain string as a group is not its characters
    (MIMM, (R3, {"a": "01"}), TypeError, r"groups\['a'\] must be a sequence of items, not str"),
    (MIMM, (R3, ["01"]), TypeError, r"groups\[0\] must be a sequence of items, not str"),
    (MIMM, (R3, [np.array([[0, 1]])]), TypeError, r"groups: must be an item name .* not an array"),
    (MIMM, (R3, [[0, 1]], 0), {"reverse": [1, 1]}, ValueError, r"reverse: item '1' is listed twice"),
    (MIMM, (R3, [[0, 1]]), {"reverse": [2]}, ValueError, r"reverse: item '2' is in no group"),
    (MIMM, (R3, [[0, 1]]), {"reverse": 1}, TypeError, r"reverse must be a sequence of items"),
    # numbers: the core's range, Python's names for the values
    (MIMM, (R3, [[0, 1]], -1), ValueError, r"niter: -1 is outside 0 to 100000"),
    (MIMM, (R3, [[0, 1]], 2**31), ValueError, r"niter: 2147483648 is outside 0 to 100000"),
    (MIMM, (R3, [[0, 1]], np.int64(10**6)), ValueError, r"niter: 1000000 is outside"),
    (MIMM, (R3, [[0, 1]], 1.5), TypeError, r"niter: must be a whole number"),
    (MIMM, (R3, [[0, 1]], "10"), TypeError, r"niter: must be a whole number, not text"),
    (MIMM, (R3, [[0, 1]], True), TypeError, r"niter: must be a whole number, not a boolean"),
    (MIMM, (R3, [[0, 1]], object()), TypeError, r"niter must be a number, text or a list of them"),
    (ORDER, (R3, 3), ValueError, r"first: item position 3 \(0-based\) is outside 0..2"),
    (ORDER, (R3, 1.5), TypeError, r"first: must be a whole number, not a number \(1.5\)"),
    (REARRANGE, (R3, 1), TypeError, r"order must be a sequence of items, not int"),
    (REARRANGE, (R3, [0, 3]), ValueError, r"order\[1\] is 3, but r has 3 variables"),
    (REARRANGE, (R3, [-1]), ValueError, r"order\[0\] is -1, but r has 3 variables"),
    (REFLECT, (R3, 7), ValueError, r"reflect: item position 7 \(0-based\) is outside 0..2"),
    (REFLECT, (R3, 1.0), TypeError, r"variables must be a sequence of items, not float"),
    (PROP, (R3, True, 0.333), ValueError, r"power: 0.333 is off the 0.01 grid"),
    (PROP, (R3, True, 0), ValueError, r"power: 0 would make every coefficient 1"),
    (PROP, (R3, True, 167772.17), ValueError, r"power: 167772.17 is too large"),
    (PROP, (R3, True, np.nan), ValueError, r"power = nan; it must be a finite number"),
    (PROP, (R3, True, [2]), TypeError, r"power: must be a number on the 0.01 grid"),
    (PROP, (R3, 0), TypeError, r"leave_pair_out must be True or False, not int 0"),
]


def _split(case):
    if len(case) == 5:
        return case
    fn, args, exc, msg = case
    return fn, args, {}, exc, msg


@pytest.mark.parametrize("fn, args, kwargs, exc, message", [_split(c) for c in CASES],
                         ids=[f"{c[0].__name__}-{k}" for k, c in enumerate(CASES)])
def test_bad_arguments(fn, args, kwargs, exc, message):
    with pytest.raises(exc, match=message):
        fn(*args, **kwargs)


def test_the_core_says_what_it_refused():
    # The core's error reaches Python with its status, argument and entry.
    with pytest.raises(ValueError) as caught:
        vorlan.mimm(R3, [[0, 1, 1]])
    err = caught.value
    assert (err.status, err.argument, err.item, err.column) == ("usage", "groups", 1, -1)
    with pytest.raises(TypeError) as caught:
        vorlan.mimm(R3, [[0, 1]], 1.5)
    assert (caught.value.status, caught.value.argument) == ("type", "niter")


def test_bad_frames():
    pd = pytest.importorskip("pandas")
    names = ["a", "b", "c"]
    with pytest.raises(ValueError, match=r"r:3:1: row name 'x' differs from column name 'b'"):
        vorlan.chain_order(pd.DataFrame(R3, index=["a", "x", "c"], columns=names))
    with pytest.raises(ValueError, match=r"repeated item name 'a'"):
        vorlan.chain_order(pd.DataFrame(R3, index=list("aab"), columns=list("aab")))
    text = pd.DataFrame(R3, index=names, columns=names).astype({"b": object})
    text.loc["a", "b"] = "x"
    with pytest.raises(ValueError, match=r"r:2:3 \(column 'b'\): not a number: 'x'"):
        vorlan.reflect(text, [])
    df = pd.DataFrame(R3, index=names, columns=names)
    with pytest.raises(ValueError, match=r"groups: group '0': unknown item 'zz'"):
        vorlan.mimm(df, [["a", "zz"]])
    with pytest.raises(ValueError, match=r"groups: group '0': item 'a' is listed twice"):
        vorlan.mimm(df, [["a", "b", "-a"]])
    with pytest.raises(ValueError, match=r"first: unknown item 'q'"):
        vorlan.chain_order(df, "q")
    with pytest.raises(ValueError, match=r"order\[0\] is '-a', which is not a column label"):
        vorlan.rearrange(df, ["-a"])  # reverse keying is for groups only
    # The core's errors name the labels.
    with pytest.raises(ValueError, match=r"r:4:2 \(column 'a'\): not symmetric: the entry of 'c' "
                                         r"and 'a'"):
        vorlan.mimm(pd.DataFrame(with_entry(0, 2, 0.14, both=False), index=names, columns=names),
                    [names])


def test_positions_past_any_integer_width():
    for big in (2**63, -2**63 - 1, 10**30):
        with pytest.raises(ValueError):
            vorlan.rearrange(R3, [big])
        with pytest.raises(ValueError):
            vorlan.mimm(R3, [[0, big]])
        with pytest.raises(ValueError):
            vorlan.reflect(R3, [big])
