"""Intervals, response frequencies and messages in Python's words: what
``reliability`` hands back of the core's bootstrap, Feldt's interval and
the answers' shares, and how the core's messages read to a Python user."""

import ast
import json
import os
import pickle
import re
import subprocess
import warnings
from importlib import resources

import numpy as np
import pytest

import vorlan
from vorlan import _core
from conftest import same_bits

pd = pytest.importorskip("pandas")

ABILITY = {"ability": ["ACT", "SATV", "SATQ"], "edu": ["education", "age"]}
BOOT = {"bootstrap": 200, "seed": 7, "level": 0.9}


@pytest.fixture(scope="module")
def satact():
    return vorlan.datasets.satact()


@pytest.fixture(scope="module")
def boot(satact):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        return vorlan.reliability(satact, ABILITY, **BOOT)


def reported(res):
    """The intervals of the report's JSON, as (group, coefficient) -> object."""
    return {(g["name"], name): it for g in json.loads(res.to_json())["groups"]
            for name, it in g["intervals"].items()}


def test_bootstrap_intervals_are_the_reports_bits(boot):
    iv, want = boot.intervals, reported(boot)
    assert list(iv.columns[:7]) == ["group", "coefficient", "estimate", "lower", "upper",
                                    "method", "level"]
    assert [(r.group, r.coefficient) for r in iv.itertuples()] == list(want)
    assert set(iv["coefficient"]) == {"alpha", "raw_alpha", "omega_total", "omega", "g6",
                                      "lambda2", "average_r"}
    ends = [[w["lower"], w["upper"], w["percentile"]["lower"], w["percentile"]["upper"],
             w["level"]] for w in want.values()]
    assert same_bits(iv[["lower", "upper", "percentile_lower", "percentile_upper",
                         "level"]].to_numpy(), ends)
    assert list(iv["method"]) == [w["method"] for w in want.values()]
    assert list(iv["resamples"]) == [w["resamples"] for w in want.values()]
    assert (iv["level"] == 0.9).all() and (iv["lower"] < iv["estimate"]).all()
    # Each estimate is its coefficient's figure in the groups table.
    for r in iv.itertuples():
        assert same_bits(r.estimate, boot.groups.loc[r.group, r.coefficient])


def test_the_command_gives_the_same_bits_for_the_same_seed(tmp_path, boot):
    command = os.environ.get("VORLAN_COMMAND")
    if not command or not os.path.exists(command):
        pytest.skip("the vorlan command is not built beside this copy of the package")
    with resources.as_file(resources.files(vorlan).joinpath("data/satact.csv")) as path:
        out = subprocess.run([command, "report", str(path), "--groups",
                              "ability=ACT,SATV,SATQ,edu=education,age", "--bootstrap", "200",
                              "--seed", "7", "--level", "0.9", "--format", "json"],
                             capture_output=True, text=True, check=True)
    got = {(g["name"], name): it for g in json.loads(out.stdout)["groups"]
           for name, it in g["intervals"].items()}
    assert got == reported(boot)  # JSON doubles read back to their bits


def test_seeds_threads_and_the_largest_seed(satact):
    def ends(**options):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", vorlan.VorlanWarning)
            res = vorlan.reliability(satact, ABILITY, bootstrap=60, **options)
        return res.intervals[["lower", "upper"]].to_numpy()

    seven = ends(seed=7, threads=1)
    assert same_bits(seven, ends(seed=7, threads=4))
    assert same_bits(seven, ends(seed=np.uint64(7)))
    assert not same_bits(seven, ends(seed=8))
    largest = ends(seed=2**64 - 1)
    assert np.isfinite(largest).all() and not same_bits(largest, ends(seed=2**63))


def test_without_the_bootstrap_alpha_has_feldts_interval(satact):
    res = vorlan.reliability(satact, {"ability": ABILITY["ability"]})
    row = res.intervals.iloc[0]
    assert len(res.intervals) == 1 and row["coefficient"] == "raw_alpha"
    assert (row["method"], row["level"]) == ("feldt", 0.95)
    assert same_bits([row["lower"], row["upper"]],
                     res.groups.loc["ability", ["alpha_ci_lower", "alpha_ci_upper"]].to_numpy())
    # A matrix has no raw alpha: Feldt's interval is alpha's.
    r, groups = vorlan.datasets.harman24(as_frame=True)
    assert set(vorlan.reliability(r, groups, n=145).intervals["coefficient"]) == {"alpha"}
    assert vorlan.reliability(r, groups).intervals.empty  # no n, no interval


@pytest.mark.parametrize("options, kind, argument, words", [
    ({"seed": 3}, ValueError, "seed", r"^seed: .*give bootstrap"),
    ({"bootstrap": 20, "level": 1.5}, ValueError, "level", r"^level: 1.5 is not between 0 and 1"),
    ({"bootstrap": -1}, ValueError, "bootstrap", r"^bootstrap: -1 is outside"),
    ({"bootstrap": 2.5}, TypeError, "bootstrap", r"^bootstrap: must be a whole number"),
    ({"bootstrap": 20, "seed": -1}, ValueError, "seed", r"^seed: -1 is outside"),
    ({"bootstrap": 20, "seed": "7"}, TypeError, "seed", r"^seed: "),
])
def test_bootstrap_options_are_checked_by_the_core(satact, options, kind, argument, words):
    with pytest.raises(kind, match=words) as caught:
        vorlan.reliability(satact, ABILITY, **options)
    assert caught.value.argument == argument


def test_a_matrix_has_no_bootstrap():
    r, groups = vorlan.datasets.harman24(as_frame=True)
    with pytest.raises(ValueError, match=r"^bootstrap: resamples respondents") as caught:
        vorlan.reliability(r, groups, n=145, bootstrap=20)
    assert caught.value.argument == "bootstrap"


def test_intervals_are_copies_and_pickle(boot):
    boot.intervals.loc[0, "lower"] = 99
    assert boot.intervals.loc[0, "lower"] != 99
    back = pickle.loads(pickle.dumps(boot))
    assert back.intervals.equals(boot.intervals)
    assert back.response_freq.equals(boot.response_freq)
    assert back._repr_html_() == boot._repr_html_()


def test_response_freq_as_the_reference_package_counts():
    # Shares of the answers given, a column per score of the group (0 for
    # one an item never got, NaN for one of another group only), then the
    # share missing among those who answered the group at all; an item of
    # many scores has none.
    rng = np.random.default_rng(5)
    x = rng.integers(1, 5, size=(40, 3)).astype(float)
    x[rng.random(x.shape) < 0.2] = np.nan
    x[:3] = np.nan  # three who answered nothing
    x[:, 2] *= 2  # 2, 4, 6, 8
    frame = pd.DataFrame(x, columns=["a", "b", "c"])
    frame["d"], frame["e"] = rng.integers(1, 3, size=(2, 40))
    frame["wide"], frame["wider"] = rng.normal(size=(2, 40))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vorlan.VorlanWarning)
        res = vorlan.reliability(frame, {"g": ["a", "-b", "c"], "h": ["d", "e"],
                                         "w": ["wide", "wider"]})
    freq = res.response_freq
    assert list(freq.columns) == ["group", 1, 2, 3, 4, 6, 8, "miss"]
    assert list(zip(freq.index, freq["group"])) == [("a", "g"), ("b", "g"), ("c", "g"),
                                                    ("d", "h"), ("e", "h")]
    assert freq.loc["d", [3, 4, 6, 8]].isna().all()
    assert freq.loc["d", [1, 2]].sum() == pytest.approx(1, abs=1e-15)
    in_group = ~np.isnan(x).all(axis=1)
    for j, item in enumerate("abc"):
        v = x[in_group, j]
        answered = v[~np.isnan(v)]
        want = [np.mean(answered == s) for s in (1, 2, 3, 4, 6, 8)] + [np.isnan(v).mean()]
        assert freq.loc[item, [1, 2, 3, 4, 6, 8, "miss"]].to_numpy(float) == pytest.approx(
            want, abs=1e-15), item
    r, groups = vorlan.datasets.harman24(as_frame=True)
    assert vorlan.reliability(r, groups).response_freq.empty


def test_the_notebook_view_puts_each_interval_beside_its_coefficient(satact, boot):
    feldt = vorlan.reliability(satact, {"ability": ABILITY["ability"]})
    page = feldt._repr_html_()
    assert "<td>0.615 [0.562, 0.662]</td>" in page and "Feldt's 95 % interval" in page
    assert "0.615 [0.562, 0.662]" in repr(feldt) and "[ ]: Feldt's 95 % interval" in repr(feldt)
    page = boot._repr_html_()
    for r in boot.intervals.itertuples():
        cell = f"{r.estimate:.3f} [{r.lower:.3f}, {r.upper:.3f}]"
        assert f"<td>{cell}</td>" in page, (r.group, r.coefficient)
    assert "bootstrap 90 % intervals" in page and "200 resamples" in page and "seed 7" in page


def test_every_option_sent_to_the_core_names_python_as_its_front_end(satact, monkeypatch):
    sent = []
    real = _core.options_text
    monkeypatch.setattr(_core, "options_text", lambda o: sent.append(dict(o)) or real(o))
    vorlan.reliability(satact, {"ability": ABILITY["ability"]}, bootstrap=5)
    vorlan.correlate(satact)
    vorlan.mimm(*vorlan.datasets.harman24())
    assert len(sent) >= 6 and all(o.get("front_end") == "python" for o in sent), sent


def test_messages_name_options_as_python_arguments():
    text = pd.DataFrame({"a": ["No", "Agree", "No"], "b": ["Agree", "No", "Agree"]})
    with pytest.raises(ValueError, match=r"recode =\)") as caught:
        vorlan.reliability(text, {"s": ["a", "b"]})
    assert "--" not in str(caught.value) and '"recode"' not in str(caught.value)
    rng = np.random.default_rng(7)
    x = np.clip(np.rint(3 + rng.normal(size=(300, 1)) + rng.normal(size=(300, 4))), 1, 5)
    x[rng.choice(300, 60, replace=False), 1] = -9
    with pytest.warns(vorlan.VorlanWarning, match=r"\(missing = -9\)"):
        vorlan.reliability(pd.DataFrame(x, columns=list("abcd")), {"s": list("abcd")})


def _items(labels, flip):
    """200 answers on four items of one trait, the item FLIP keyed against it."""
    rng = np.random.default_rng(1)
    x = rng.normal(size=(200, 1)) + rng.normal(size=(200, 4))
    x[:, flip] *= -1
    return pd.DataFrame(x, columns=labels)


def _hint(res):
    (w,) = [w for w in res.warnings if w.kind == "negative_item_rest"]
    return w.message


@pytest.mark.filterwarnings("ignore")
@pytest.mark.parametrize("labels", [
    pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1), ("b", 2)]),
    ["x 1", "x2", 'x"3', "x-4"],
    [3, 2, 1, 0],
])
def test_a_reverse_hint_is_python_the_user_can_type(labels):
    frame = _items(labels, 3)
    items = list(frame.columns)
    message = _hint(vorlan.reliability(frame, {"g": items}))
    # What the hint says to write, written: the item then agrees.
    if (m := re.search(r"give (reverse=\[.*\])$", message)):
        reverse = ast.literal_eval(m.group(1).split("=", 1)[1])
        assert reverse == [items[3]]
        fixed = vorlan.reliability(frame, {"g": items}, reverse=reverse)
    else:
        marked = ast.literal_eval(re.search(r"mark it as (.*) in the groups$", message).group(1))
        fixed = vorlan.reliability(frame, {"g": items[:3] + [marked]})
    assert fixed.items["reversed"].tolist() == [False, False, False, True]
    assert not [w for w in fixed.warnings if w.kind == "negative_item_rest"]
    # Marked the wrong way, the hint says how to undo it, as Python.
    wrong = vorlan.reliability(frame, {"g": items}, reverse=[items[0], items[3]])
    assert repr(items[0]) in _hint(wrong)
