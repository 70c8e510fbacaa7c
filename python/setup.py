"""Bundles the CMake-built shared libraries into the package.

The routines' library is taken from ``VORLAN_LIBRARY`` if set, else from
``../build`` (the documented build directory), and the analysis core's from
beside it or from ``../build/analysis``. Build them first: ``cmake -S . -B
build && cmake --build build``. Everything else is declared in
pyproject.toml.
"""

import atexit
import os
import shutil
import sys
import tempfile
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "src" / "vorlan"))
from _platform import CORE_NAMES, LIBRARY_NAMES  # noqa: E402  (the loader's names, one place)

sys.path.pop(0)


def built(names: tuple, override: str) -> Path:
    build = HERE.parent / "build"
    places = [Path(override).parent] if override else [build, build / "analysis"]
    candidates = [p / n for p in places for n in names]
    if override and names is LIBRARY_NAMES:
        candidates = [Path(override)]
    for path in candidates:
        if path.is_file():
            return path.resolve()
    sys.exit(f"vorlan: the shared library is not built ({', '.join(map(str, candidates))} "
             "missing); run 'cmake -S . -B build && cmake --build build' in the "
             "repository first, or set VORLAN_LIBRARY to the library file")


class BuildWithLibrary(build_py):
    def run(self) -> None:
        super().run()
        target = Path(self.build_lib) / "vorlan" / "_lib"
        target.mkdir(parents=True, exist_ok=True)
        override = os.environ.get("VORLAN_LIBRARY", "")
        shutil.copyfile(built(LIBRARY_NAMES, override), target / LIBRARY_NAMES[0])
        shutil.copyfile(built(CORE_NAMES, override), target / CORE_NAMES[0])
        # The licence travels inside the package, beside the library it covers.
        shutil.copyfile(HERE.parent / "LICENSE", Path(self.build_lib) / "vorlan" / "LICENSE")


class PlatformDistribution(Distribution):
    # The wheel holds a compiled library: tag it for this platform.
    def has_ext_modules(self) -> bool:
        return True


# pip builds in the source tree: the intermediate build/ and egg-info go to a
# scratch folder instead, removed when the build ends, so that
# `pip install ./python` leaves the clone as it was.
scratch = tempfile.mkdtemp(prefix="vorlan-build-")
atexit.register(shutil.rmtree, scratch, ignore_errors=True)
setup(cmdclass={"build_py": BuildWithLibrary}, distclass=PlatformDistribution,
      options={"build": {"build_base": scratch}, "egg_info": {"egg_base": scratch}})
