"""Bundles the CMake-built shared library into the package.

The library is taken from ``VORLAN_LIBRARY`` if set, else from ``../build``
(the README's build directory). Build it first: ``cmake -S . -B build &&
cmake --build build``. Everything else is declared in pyproject.toml.
"""

import os
import shutil
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "src" / "vorlan"))
from _platform import LIBRARY_NAMES  # noqa: E402  (the loader's names, one place)

sys.path.pop(0)


def built_library() -> Path:
    override = os.environ.get("VORLAN_LIBRARY")
    candidates = [Path(override)] if override else [HERE.parent / "build" / n for n in LIBRARY_NAMES]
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
        shutil.copyfile(built_library(), target / LIBRARY_NAMES[0])
        # The licence travels inside the package, beside the library it covers.
        shutil.copyfile(HERE.parent / "LICENSE", Path(self.build_lib) / "vorlan" / "LICENSE")


class PlatformDistribution(Distribution):
    # The wheel holds a compiled library: tag it for this platform.
    def has_ext_modules(self) -> bool:
        return True


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=PlatformDistribution)
