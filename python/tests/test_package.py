"""How the package loads: the library it finds, and what it imports."""

import os
import subprocess
import sys

import vorlan


def run(code, **env):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env={**os.environ, **env})


def test_pandas_is_never_imported_for_arrays():
    out = run("import sys, vorlan\n"
              "r, g = vorlan.datasets.harman24()\n"
              "vorlan.mimm(r, g); vorlan.rearrange(r, vorlan.chain_order(r))\n"
              "vorlan.reflect(r, [1]); vorlan.proportionality(r)\n"
              "assert 'pandas' not in sys.modules, 'pandas imported'")
    assert out.returncode == 0, out.stderr


def test_vorlan_library_names_the_library():
    out = run("import vorlan; print(vorlan.library_path())", VORLAN_LIBRARY=str(vorlan.library_path()))
    assert out.returncode == 0 and out.stdout.strip() == str(vorlan.library_path())
    out = run("import vorlan", VORLAN_LIBRARY="/nonexistent/libvorlan.so")
    assert out.returncode != 0
    assert "cannot load the shared library /nonexistent/libvorlan.so" in out.stderr
    assert "VORLAN_LIBRARY" in out.stderr
