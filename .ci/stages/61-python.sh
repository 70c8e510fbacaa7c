# stage: the Python package: its pytest suite on build/python, then the documented offline install into a virtual environment, and the editable install
# packages: cmake g++ libgtest-dev libfmt-dev nlohmann-json3-dev libeigen3-dev libboost-math-dev librandom123-dev python3-numpy python3-pytest python3-hypothesis python3-pandas python3-dask python3-distributed python3-jsonschema python3-venv python3-pip python3-setuptools python3-wheel mypy
# The package of the shared build (build/python, the configuration main of
# .ci/lib.sh, with -DVORLAN_BUILD_PYTHON=ON: CMake finds the interpreter
# with numpy itself, or fails). Its pytest suite (label python) is part of
# the README's test command, run again here only if stage 10 did not run
# it in this run.
. .ci/lib.sh
ci_build main vorlan_python
registered=$(ctest --test-dir build -N -L '^python$' | sed -n 's/^Total Tests: //p')
if ci_noted main ctest && [ "${registered:-0}" -gt 0 ]; then
  echo "the Python package's pytest suite passed in 10-tests in this run"
else
  ctest --test-dir build --output-on-failure -L '^python$' --no-tests=error
fi
(cd /tmp && PYTHONPATH="$OLDPWD/build/python" /usr/bin/python3 -c 'import vorlan')
# Strict typing, as set in python/pyproject.toml.
(cd python && /usr/bin/python3 -m mypy)
PYTHONPATH=build/python /usr/bin/python3 python/bench/threads.py --order 200 --repeat 1

# The documented install command (docs/python.md), from a clean copy of the sources (so that
# nothing built in place is picked up), into a fresh environment, offline.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git ls-files -z | xargs -0 cp --parents -t "$work" 2>/dev/null || cp -r . "$work"
mkdir -p "$work/build"
cp -P build/libvorlan.so* build/libvorlan_analysis.so* "$work/build/"
(cd "$work" && /usr/bin/python3 -m venv --system-site-packages .venv \
  && .venv/bin/pip install --no-build-isolation --no-index ./python)
# The install leaves the clone as it was: no build/ or egg-info in python/.
left=$(cd "$work/python" && find . -maxdepth 3 \( -name build -o -name '*.egg-info' \) -print)
[ -z "$left" ] || { echo "pip install ./python left in python/: $left"; exit 1; }
cd "$work/.venv" && ./bin/python - <<'PY'
import pathlib, vorlan
where = pathlib.Path(vorlan.__file__).parent
assert where.is_relative_to(pathlib.Path.cwd()), where
assert vorlan.library_path().is_relative_to(where), vorlan.library_path()
assert vorlan.core_path().is_relative_to(where), vorlan.core_path()
import importlib.metadata as md
assert md.metadata("vorlan")["License"] == "MIT", md.metadata("vorlan")["License"]
assert (where / "LICENSE").read_text().startswith("MIT License"), "no LICENSE in the package"
r, groups = vorlan.datasets.harman24()
print(vorlan.mimm(r, groups))
print("installed at", where)
PY
# The whole suite once more, on the installed copy (pytest collects 0
# tests -> exit 5, which fails the stage like any other failure).
./bin/python -m pytest -q -p no:cacheprovider "$work/python/tests"

# An editable install imports python/src/vorlan itself, where nothing is
# bundled, and loads the libraries from the checkout's build/ directory.
/usr/bin/python3 -m venv --system-site-packages "$work/.venv-edit"
"$work/.venv-edit/bin/pip" install -q --no-build-isolation --no-index -e "$work/python"
(cd /tmp && VORLAN_CHECKOUT="$work" "$work/.venv-edit/bin/python" - <<'PY'
import os, pathlib, vorlan
checkout = pathlib.Path(os.environ["VORLAN_CHECKOUT"])
assert pathlib.Path(vorlan.__file__).parent == checkout / "python" / "src" / "vorlan", vorlan.__file__
assert vorlan.core_path().parent == checkout / "build", vorlan.core_path()
print(vorlan.reliability(*vorlan.datasets.harman24(as_frame=True), n=145))
PY
)
