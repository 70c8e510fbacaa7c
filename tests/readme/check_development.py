#!/usr/bin/env python3
"""Checks that docs/development.md names everything a developer can run or set.

    check_development.py SOURCE

Every CI stage (`.ci/stages/NN-name.sh`, named as `NN-name`), every fuzz
target (`vorlan_fuzz(NAME_fuzz ...)` in fuzz/CMakeLists.txt, named as
`NAME`) and every build option (`option(VORLAN_...)` and cache entries
`set(VORLAN_... CACHE ...)` that are not INTERNAL, in any CMakeLists.txt
or *.cmake file) must appear in the page in backquotes. Prints what is
missing and exits 1 if anything is.
"""
import re
import sys
from pathlib import Path

SKIP = {".git", "node_modules"}


def cmake_files(root):
    for path in sorted(root.rglob("*")):
        if any(part in SKIP or part.startswith("build") for part in path.relative_to(root).parts):
            continue
        if path.name == "CMakeLists.txt" or path.suffix == ".cmake":
            yield path


def expected(root):
    """(kind, name) of everything the page must name."""
    for stage in sorted((root / ".ci" / "stages").glob("*.sh")):
        yield "CI stage", stage.stem
    fuzz = (root / "fuzz" / "CMakeLists.txt").read_text(encoding="utf-8")
    for name in re.findall(r"^\s*vorlan_fuzz\((\w+)_fuzz\b", fuzz, re.M):
        yield "fuzz target", name
    for path in cmake_files(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in re.findall(r"\boption\(\s*(VORLAN_\w+)", text):
            yield "build option", name
        for name, kind in re.findall(r"\bset\(\s*(VORLAN_\w+)\s[^)]*?\bCACHE\s+(\w+)", text, re.S):
            if kind != "INTERNAL":
                yield "build option", name


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    page = (root / "docs" / "development.md").read_text(encoding="utf-8")
    named = set(re.findall(r"`([^`\n]+)`", page))
    seen = set()
    missing = []
    for kind, name in expected(root):
        if (kind, name) in seen:
            continue
        seen.add((kind, name))
        if name not in named:
            missing.append(f"{kind} {name}")
    for line in missing:
        print(f"docs/development.md does not name the {line}")
    counts = {}
    for kind, _ in seen:
        counts[kind] = counts.get(kind, 0) + 1
    print(", ".join(f"{n} {kind}s" for kind, n in sorted(counts.items())) + " checked")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
