"""Every mistake is caught before the library runs, with a message that
names the argument and the entry."""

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


def masked():
    return np.ma.masked_array(R3, mask=np.eye(3, dtype=bool))


MIMM, ORDER, REARRANGE, REFLECT, PROP = (vorlan.mimm, vorlan.chain_order, vorlan.rearrange,
                                         vorlan.reflect, vorlan.proportionality)

CASES = [
    # the matrix, for every function
    (PROP, (np.ones(3),), ValueError, r"r must be a 2-D matrix, got an array of shape \(3,\)"),
    (PROP, (np.ones((2, 3)),), ValueError, r"r must be square, got shape \(2, 3\)"),
    (ORDER, (np.ones((0, 0)),), ValueError, r"r is empty"),
    (REFLECT, ([[1, 0], [0]], []), ValueError, r"r is not a rectangular array of numbers"),
    (PROP, ([["1", "0"], ["0", "1"]],), TypeError, r"r must hold real numbers, not strings"),
    (PROP, (R3.astype(object),), TypeError, r"r must hold real numbers, not Python objects"),
    (PROP, ([[1, None], [None, 1]],), TypeError, r"not Python objects"),
    (PROP, (R3 + 0j,), TypeError, r"not complex numbers"),
    (PROP, (np.eye(2, dtype=bool),), TypeError, r"not booleans"),
    (PROP, (masked(),), TypeError, r"r is a masked array"),
    (MIMM, (with_entry(1, 2, np.nan), [[0, 1, 2]]), ValueError, r"r\[1, 2\] is nan; entries must be finite"),
    (ORDER, (with_entry(2, 0, -np.inf, both=False),), ValueError, r"r\[2, 0\] is -inf"),
    (REARRANGE, (with_entry(0, 2, 0.14, both=False), [0]), ValueError,
     r"r is not symmetric: r\[0, 2\] = 0.14, r\[2, 0\] = 0.2"),
    (MIMM, (with_entry(1, 2, 0.3 + 1e-9, both=False), [[0, 1, 2]]), ValueError, r"r\[1, 2\] = 0.300000001"),
    # groups
    (MIMM, (R3, [[0], [1, 5]]), ValueError, r"groups\[1\] holds item 5, but r has 3 items"),
    (MIMM, (R3, [[0], np.array([1, 31])]), ValueError, r"groups\[1\] holds item 31, but r has 3 items"),
    (MIMM, (R3, [[0, -1]]), ValueError, r"groups\[0\]\[1\] = -1 is negative; items are numbered from 0"),
    (MIMM, (R3, [np.array([0, -1])]), ValueError, r"groups\[0\]\[1\] = -1 is negative"),
    (MIMM, (R3, [[1.0]]), TypeError, r"groups\[0\]\[0\] must be a 0-based item index, not float 1.0"),
    (MIMM, (R3, [np.array([0.0, 1.0])]), TypeError, r"groups\[0\] must hold item indices or labels, not dtype float64"),
    (MIMM, (R3, [[True]]), TypeError, r"groups\[0\]\[0\] must be a 0-based item index, not bool"),
    (MIMM, (R3, [[0, 1], [2, 0]]), ValueError, r"groups\[1\] holds item 0 and groups\[0\] too"),
    (MIMM, (R3, {"a": [0, 1, 1]}), ValueError, r"groups\['a'\] holds item 1 twice"),
    (MIMM, (R3, [[0], []]), ValueError, r"groups\[1\] is empty"),
    (MIMM, (R3, []), ValueError, r"groups is empty"),
    (MIMM, (R3, {}), ValueError, r"groups is empty"),
    (MIMM, (R3, 3), TypeError, r"groups must be a sequence of item sequences or a mapping"),
    (MIMM, (R3, "abc"), TypeError, r"groups must be a sequence"),
    (MIMM, (R3, [0, 1]), TypeError, r"groups\[0\] must be a sequence of items, not int"),
    (MIMM, (R3, [np.array([[0, 1]])]), ValueError, r"groups\[0\] must be 1-D"),
    (MIMM, (R3, [["a"]]), TypeError, r"groups\[0\]\[0\] is the label 'a', but r has no labels"),
    (MIMM, (R3, [[0, 1]], 0, ), {"reverse": [1, 1]}, ValueError, r"reverse\[1\] names item 1, which is already reverse-keyed"),
    (MIMM, (R3, [[0, 1]]), {"reverse": [3]}, ValueError, r"reverse holds item 3, but r has 3 items"),
    # niter
    (MIMM, (R3, [[0, 1]], -1), ValueError, r"niter = -1 is negative"),
    (MIMM, (R3, [[0, 1]], 2**31), ValueError, r"niter = 2147483648 is too large"),
    (MIMM, (R3, [[0, 1]], 1.5), TypeError, r"niter must be an integer, not float 1.5"),
    (MIMM, (R3, [[0, 1]], "10"), TypeError, r"niter must be an integer, not str"),
    (MIMM, (R3, [[0, 1]], True), TypeError, r"niter must be an integer, not bool"),
    # variables and orders
    (ORDER, (R3, 3), ValueError, r"first is variable 3, but r has 3 variables"),
    (ORDER, (R3, -1), ValueError, r"first = -1 is negative"),
    (ORDER, (R3, 1.0), TypeError, r"first must be a 0-based variable index, not float"),
    (REARRANGE, (R3, [0, 1, 2, 0]), ValueError, r"order lists 4 variables, but r has 3"),
    (REARRANGE, (R3, []), ValueError, r"order is empty"),
    (REARRANGE, (R3, 1), TypeError, r"order must be a sequence of variables, not int"),
    (REARRANGE, (R3, [0, 3]), ValueError, r"order holds variable 3, but r has 3 variables"),
    (REFLECT, (R3, [7]), ValueError, r"variables holds variable 7, but r has 3 variables"),
    (REFLECT, (R3, 7), ValueError, r"variables is variable 7, but r has 3 variables"),
    (REFLECT, (R3, 1.0), TypeError, r"variables must be a sequence of variables, not float"),
    (REFLECT, (R3, np.array([2**40])), ValueError, r"variables holds variable 1099511627776"),
    # the power and the mode
    (PROP, (R3, True, 0.333), ValueError, r"power = 0.333 is not a whole number of hundredths"),
    (PROP, (R3, True, 0), ValueError, r"power = 0 would make every coefficient 1"),
    (PROP, (R3, True, 3e7), ValueError, r"power = 30000000.0 is outside the range"),
    (PROP, (R3, True, 167772.17), ValueError, r"16777217 hundredths is not exact in single precision"),
    (PROP, (R3, True, np.nan), ValueError, r"power = nan; it must be finite"),
    (PROP, (R3, True, "2"), TypeError, r"power must be a real number, not str"),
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
    with pytest.raises(ValueError, match=r"r repeats the label 'a'"):
        vorlan.chain_order(pd.DataFrame(R3, index=list("aab"), columns=list("aab")))
    text = pd.DataFrame(R3, index=names, columns=names).astype({"b": object})
    text.loc["a", "b"] = "x"
    with pytest.raises(TypeError, match=r"r column 'b' is not numeric"):
        vorlan.reflect(text, [])
    df = pd.DataFrame(R3, index=names, columns=names)
    with pytest.raises(ValueError, match=r"groups\[0\]\[1\] is 'zz', which is not a label of r"):
        vorlan.mimm(df, [["a", "zz"]])
    with pytest.raises(ValueError, match=r"groups\[1\] holds item 'a' and groups\[0\] too"):
        vorlan.mimm(df, [["a", "b"], ["-a"]])
    with pytest.raises(ValueError, match=r"first is 'q', which is not a label of r"):
        vorlan.chain_order(df, "q")
    with pytest.raises(ValueError, match=r"order\[0\] is '-a', which is not a label"):
        vorlan.rearrange(df, ["-a"])  # reverse keying is for groups only
