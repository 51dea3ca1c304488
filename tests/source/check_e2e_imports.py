#!/usr/bin/env python3
"""Every name the end-to-end tests and benchmarks import from the tests' own modules is there.

The e2e helpers (tests/e2e/*.py) move between modules as they grow; a test that imports a
name from its old module fails only when its desktop runs, minutes into the suite, and on
another release perhaps only in CI. This reads each `from <module> import <names>` of
tests/e2e/*.py and bench/*.py whose module is one of tests/e2e, and checks that the module
defines or imports each name at its top level; and, with pyflakes (Debian's python3-pyflakes,
which scripts/test installs), that no e2e, benchmark or script file uses a name it never
defines (a helper moved away from under a test written beside the move). Exits non-zero with
one line per missing name.
"""
import ast
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
E2E = ROOT / "tests" / "e2e"


def top_level_names(tree):
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            for t in targets:
                for n in ast.walk(t):
                    if isinstance(n, ast.Name):
                        names.add(n.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            for alias in node.names:
                names.add((alias.asname or alias.name).split(".")[0])
        elif isinstance(node, (ast.If, ast.Try)):
            # Names bound under a top-level if/try (optional imports) count too.
            inner = ast.Module(body=[n for n in ast.walk(node) if isinstance(n, ast.stmt)
                                     and n is not node], type_ignores=[])
            names |= top_level_names(inner)
    return names


def problems(root=ROOT):
    modules = {p.stem: p for p in sorted((root / "tests" / "e2e").glob("*.py"))}
    defined = {}
    files = sorted((root / "tests" / "e2e").glob("*.py")) + sorted((root / "bench").glob("*.py"))
    for path in files:
        tree = ast.parse(path.read_text(encoding="utf-8"), str(path))
        for node in ast.walk(tree):
            if not isinstance(node, ast.ImportFrom) or node.level or node.module not in modules:
                continue
            if node.module not in defined:
                source = modules[node.module].read_text(encoding="utf-8")
                defined[node.module] = top_level_names(ast.parse(source))
            for alias in node.names:
                if alias.name != "*" and alias.name not in defined[node.module]:
                    yield (f"{path.relative_to(root)}:{node.lineno}: {node.module} has no "
                           f"{alias.name}")


def pyflakes_command():
    """A Python that has pyflakes: this one, or the system's (where this one is another)."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", "import pyflakes"], capture_output=True).returncode == 0:
            return [python, "-m", "pyflakes"]
    return None


def undefined_names(root=ROOT):
    command = pyflakes_command()
    if command is None:
        yield "pyflakes is not installed (Debian: python3-pyflakes): the names were not checked"
        return
    files = [str(p) for folder in ("tests/e2e", "bench", "scripts", "tests/source")
             for p in sorted((root / folder).glob("*.py"))]
    out = subprocess.run(command + files, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "undefined name" in line:
            yield os.path.relpath(line, root) if line.startswith(str(root)) else line


def main():
    found = list(problems()) + list(undefined_names())
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
