#!/usr/bin/env python3
"""Builds and runs the examples of the README and the docs, as written.

    run_examples.py README.md docs

Each Markdown file named, and every *.md in a folder named, is taken on its
own. Its fenced blocks are taken in order, all in one fresh working
directory (so a later block may use a file an earlier one wrote), in the
environment that
the README tells a user to set for an installed tree outside the system's
paths: PKG_CONFIG_PATH, CMAKE_PREFIX_PATH and LD_LIBRARY_PATH point into
PREFIX. A `vorlan` link to the source tree stands beside the files, as
the sources of a host that builds vorlan as a subdirectory.

The info string after the language says what a block is:
  ```c file=host.c      written to host.c (any language: c, fortran,
                        cmake, make, ...); a c, fortran, cmake or make
                        block must have a file name and is built by a
                        later `sh run` block
  ```sh run             run with bash -euo pipefail; other sh blocks are
                        left alone (build commands, the installing itself)
  ```python, ```r       run as scripts, with PYTHONPATH=BUILD/python and
                        R_LIBS=BUILD/r-lib where those exist; a block that
                        loads the vorlan package is skipped, saying so, when
                        the package has not been built, and so is every r
                        block without Rscript
  ```text output        what each block run since the last output block
                        must print last (build commands may print first)
A block whose first line has the marker `(not run)` is left alone.

Environment: BUILD, SOURCE, WORK, PREFIX, LIBDIR (as CTest sets them).
"""
import os
import re
import shutil
import subprocess
import sys

BUILT = {"c", "fortran", "cmake", "make"}
MARKER = "(not run)"


def blocks(path):
    """(line, language, attributes, text) of every fenced block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\w+)(.*)$", lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            sys.exit(f"{path}:{start}: block not closed")
        i += 1
        words = m.group(2).split()
        attrs = dict(w.split("=", 1) if "=" in w else (w, True) for w in words)
        yield start, m.group(1).lower(), attrs, "\n".join(body) + "\n"


def markdown_files(args):
    """The files named and the *.md files of the folders named, in order."""
    for arg in args:
        if os.path.isdir(arg):
            for name in sorted(os.listdir(arg)):
                if name.endswith(".md"):
                    yield os.path.abspath(os.path.join(arg, name))
        else:
            yield os.path.abspath(arg)


def main():
    totals = [0, 0, 0]
    for readme in markdown_files(sys.argv[1:]):
        for i, count in enumerate(run_file(readme)):
            totals[i] += count
    ran, skipped, failed = totals
    print(f"all files: {ran} blocks run, {skipped} skipped, {failed} failed")
    return 1 if failed else 0


def run_file(readme):
    """Runs one file's blocks; gives the counts run, skipped and failed."""
    build, source = os.environ["BUILD"], os.environ["SOURCE"]
    prefix, libdir = os.environ["PREFIX"], os.environ["LIBDIR"]
    stem = os.path.splitext(os.path.basename(readme))[0]
    work = os.path.join(os.environ["WORK"], "readme", stem)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(source, os.path.join(work, "vorlan"))

    env = dict(os.environ)
    env["PKG_CONFIG_PATH"] = os.path.join(prefix, libdir, "pkgconfig")
    env["CMAKE_PREFIX_PATH"] = prefix
    env["LD_LIBRARY_PATH"] = os.path.join(prefix, libdir)
    pypath, rlib = os.path.join(build, "python"), os.path.join(build, "r-lib")
    if os.path.isdir(pypath):
        env["PYTHONPATH"] = pypath
    if os.path.isdir(rlib):
        env["R_LIBS"] = rlib

    ran, skipped, failed = 0, 0, []
    written_for_build = []  # files of c/fortran/cmake/make blocks not yet built
    outputs = []  # (where, what it printed) since the last output block

    def run(where, cmd, text=None):
        nonlocal ran
        proc = subprocess.run(cmd, cwd=work, env=env, input=text, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        ran += 1
        if proc.returncode == 0:
            outputs.append((where, proc.stdout))
            print(f"ok: {where}")
        else:
            failed.append(where)
            print(f"FAILED: {where} (exit {proc.returncode})\n{proc.stdout}")

    def skip(where, why):
        nonlocal skipped
        skipped += 1
        print(f"skipped: {where}: {why}")

    for line, lang, attrs, text in blocks(readme):
        where = f"{os.path.basename(readme)}:{line} ({lang})"
        if MARKER in text.split("\n", 1)[0]:
            continue
        if "file" in attrs:
            with open(os.path.join(work, attrs["file"]), "w", encoding="utf-8") as f:
                f.write(text)
            if lang in BUILT:
                written_for_build.append(where)
            continue
        if lang in BUILT:
            failed.append(where)
            print(f"FAILED: {where}: a {lang} block needs file=NAME (or {MARKER})")
        elif lang == "sh" and "run" in attrs:
            run(where, ["bash", "-euo", "pipefail", "-c", text])
            written_for_build.clear()
        elif lang == "python":
            if re.search(r"^\s*(import|from) vorlan\b", text, re.M) and "PYTHONPATH" not in env:
                skip(where, f"no Python package in {pypath}")
            else:
                run(where, [sys.executable, "-"], text)
        elif lang == "r":
            if not shutil.which("Rscript"):
                skip(where, "no Rscript")
            elif re.search(r"library\(vorlan\)", text) and "R_LIBS" not in env:
                skip(where, f"no R package in {rlib}")
            else:
                path = os.path.join(work, f"block{line}.R")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                run(where, ["Rscript", path])
        elif lang == "text" and "output" in attrs:
            for source, printed in outputs:
                if not printed.endswith(text):
                    failed.append(source)
                    print(f"FAILED: {source} printed, instead of {where}:\n{printed}")
            outputs.clear()
    for where in written_for_build:
        failed.append(where)
        print(f"FAILED: {where}: no `sh run` block after it builds it")

    print(f"{os.path.basename(readme)}: {ran} blocks run, {skipped} skipped, {len(failed)} failed")
    return ran, skipped, len(failed)


if __name__ == "__main__":
    sys.exit(main())
