"""Mistakes raise TypeError or ValueError naming the argument and the entry:
Python's own (values that cannot become the core's input) and the core's
(every rule of the analysis), in Python's terms: 0-based positions for
arrays, labels for DataFrames. The rules themselves are the conformance
cases' business; this table holds what is particular to Python."""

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
    # values that cannot become a matrix
    (PROP, (np.ones(3),), ValueError, r"r must be 2-D, got an array of shape \(3,\)"),
    (PROP, (np.ones((2, 3)),), ValueError, r"r must be square, got shape \(2, 3\)"),
    (REFLECT, ([[1, 0], [0]], []), ValueError, r"r is not a rectangular array of numbers"),
    (PROP, ([["1", "0"], ["0", "1"]],), TypeError, r"r must hold real numbers, not strings"),
    (PROP, (np.array([[1, "x"], [0, 1]], dtype=object),), TypeError, r"not Python objects"),
    (PROP, (R3 + 0j,), TypeError, r"not complex numbers"),
    # the core's rules, entries named by 0-based position
    (MIMM, (with_entry(1, 2, np.nan), [[0, 1, 2]]), ValueError, r"r: the entry of '2' and '1' is nan"),
    (PROP, ([[1, None], [None, 1]],), ValueError, r"r: the entry of '1' and '0' is nan"),
    (PROP, (np.ma.masked_array(R3, mask=np.eye(3, dtype=bool)),), ValueError, r"'0' and '0' is nan"),
    (REARRANGE, (with_entry(0, 2, 0.14, both=False), [0]), ValueError,
     r"r: not symmetric: the entry of '2' and '0' is 0.2 below the diagonal and 0.14 above it"),
    (ORDER, (np.ones((0, 0)),), TypeError, r"at least one item is needed"),
    # groups: Python's structure, the core's rules
    (MIMM, (R3, [[0], [1, 5]]), ValueError, r"groups: item position 5 \(0-based\) is outside 0..2"),
    (MIMM, (R3, [[1.0]]), TypeError, r"groups\[0\]\[0\] must be a 0-based column position, not float 1.0"),
    (MIMM, (R3, [[True]]), TypeError, r"groups\[0\]\[0\] must be a 0-based column position, not bool"),
    (MIMM, (R3, [["a"]]), TypeError, r"not str 'a'; an array's items are its 0-based column positions"),
    (MIMM, (R3, [[0, 1], [2, 0]]), ValueError, r"groups: item '0' is in both '0' and '1'"),
    (MIMM, (R3, {"a": [0, 1, 1]}), ValueError, r"groups: item '1' is listed twice in group 'a'"),
    (MIMM, (R3, [[0], []]), ValueError, r"groups: group '1' is empty"),
    (MIMM, (R3, {}), ValueError, r"groups: no groups given"),
    (MIMM, (R3, 3), TypeError, r"groups must be a mapping of group name to items or a sequence"),
    (MIMM, (R3, "abc"), TypeError, r"groups must be a mapping"),
    (MIMM, (R3, [0, 1]), TypeError, r"groups\[0\] must be a sequence of items, not int"),
    (MIMM, (R3, [np.array([[0, 1]])]), ValueError, r"groups\[0\] must be 1-D"),
    (MIMM, (R3, [[0, 1]], 0), {"reverse": [1, 1]}, ValueError,
     r"reverse\[1\] is item 1, which is already reverse-keyed"),
    (MIMM, (R3, [[0, 1]]), {"reverse": [2]}, ValueError, r"reverse\[0\] is item 2, which is in no group"),
    # numbers: the core's range, Python's names for the values
    (MIMM, (R3, [[0, 1]], -1), ValueError, r"niter: -1 is outside 0 to 100000"),
    (MIMM, (R3, [[0, 1]], 2**31), ValueError, r"niter: 2147483648 is outside 0 to 100000"),
    (MIMM, (R3, [[0, 1]], np.int64(10**6)), ValueError, r"niter: 1000000 is outside"),
    (MIMM, (R3, [[0, 1]], 1.5), TypeError, r"niter: must be a whole number"),
    (MIMM, (R3, [[0, 1]], "10"), TypeError, r"niter: must be a whole number, not text"),
    (MIMM, (R3, [[0, 1]], True), TypeError, r"niter: must be a whole number, not a boolean"),
    (MIMM, (R3, [[0, 1]], object()), TypeError, r"niter must be a number, text or a list of them"),
    (ORDER, (R3, 3), ValueError, r"first: item position 3 \(0-based\) is outside 0..2"),
    (ORDER, (R3, 1.0), TypeError, r"first must be a 0-based column position, not float"),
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


def test_bad_frames():
    pd = pytest.importorskip("pandas")
    names = ["a", "b", "c"]
    with pytest.raises(ValueError, match=r"row 1 is 'x', column 1 is 'b'"):
        vorlan.chain_order(pd.DataFrame(R3, index=["a", "x", "c"], columns=names))
    with pytest.raises(ValueError, match=r"r has the column label 'a' more than once"):
        vorlan.chain_order(pd.DataFrame(R3, index=list("aab"), columns=list("aab")))
    text = pd.DataFrame(R3, index=names, columns=names).astype({"b": object})
    text.loc["a", "b"] = "x"
    with pytest.raises(TypeError, match=r"r column 'b' is not numeric"):
        vorlan.reflect(text, [])
    df = pd.DataFrame(R3, index=names, columns=names)
    with pytest.raises(ValueError, match=r"groups\[0\]\[1\] is 'zz', which is not a column label of r"):
        vorlan.mimm(df, [["a", "zz"]])
    with pytest.raises(ValueError, match=r"groups: item 'a' is in both '0' and '1'"):
        vorlan.mimm(df, [["a", "b"], ["-a"]])
    with pytest.raises(ValueError, match=r"first is 'q', which is not a column label of r"):
        vorlan.chain_order(df, "q")
    with pytest.raises(ValueError, match=r"order\[0\] is '-a', which is not a column label"):
        vorlan.rearrange(df, ["-a"])  # reverse keying is for groups only
    # The core's errors name the labels.
    with pytest.raises(ValueError, match=r"r: not symmetric: the entry of 'c' and 'a'"):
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
