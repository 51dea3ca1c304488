#!/usr/bin/env python3
"""Every file the developer's map names exists.

Reads HACKING.md (or the files given) and checks each name in backticks that looks like a
file of the tree: a path with a folder (`app/main_window.cpp`, `tests/e2e/`) must exist from
the checkout's root or end a tracked path (`unit/platform/` for `tests/unit/platform/`); a
bare file name (`x11_grab.cpp`) must be the name of some tracked file. Names with a
placeholder (`<name>`, `*`, `…`) and files made by a build (`build/…`) are passed over; a
suffix alone in backticks names no file and fails (write it as plain text). Exits non-zero with one line per name that names nothing.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SUFFIXES = (".cpp", ".h", ".py", ".md", ".txt", ".cmake", ".xml", ".desktop", ".supp", ".sh")
CODE = re.compile(r"`([^`\s]+)`")
GENERATED = ("build/", "build-", "~/", "/usr/", "/etc/", "/var/", "/tmp/", "/dev/", "$")


def tracked_paths(root):
    """Every tracked file and folder, as "/a/b/c.cpp" and "/a/b/" (a leading slash, so that a
    name can be matched as the end of a path)."""
    try:
        out = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True,
                             text=True, check=True).stdout
        files = out.splitlines()
    except (OSError, subprocess.CalledProcessError):  # not a checkout: every file below root
        files = [str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()]
    paths = set()
    for f in files:
        parts = pathlib.PurePosixPath(f).parts
        paths.add("/" + "/".join(parts))
        for n in range(1, len(parts)):
            paths.add("/" + "/".join(parts[:n]) + "/")
    return paths


def looks_like_file(word):
    if any(c in word for c in "<>*…{}|=") or word.startswith(GENERATED + ("-",)):
        return False
    if word.endswith("/"):
        return True
    return word.endswith(SUFFIXES) and not word.startswith(".")


def missing(doc, root=ROOT, paths=None):
    paths = tracked_paths(root) if paths is None else paths
    for number, line in enumerate(doc.read_text(encoding="utf-8").splitlines(), 1):
        for word in CODE.findall(line):
            word = word.rstrip(".,:;")
            if not looks_like_file(word) or (root / word).exists():
                continue
            if not any(p.endswith("/" + word) for p in paths):
                yield f"{doc.name}:{number}: `{word}` names no file of the tree"


def main(args):
    docs = [pathlib.Path(a) for a in args] or [ROOT / "HACKING.md"]
    problems = [p for d in docs for p in missing(d)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
