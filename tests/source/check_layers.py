#!/usr/bin/env python3
"""Every project include points down the layers: a folder may include only folders below it.

    base        standard C++ building blocks shared by everything above
    platform    our layer over X11, Qt and the system
    pdf         the PDF writer
    capture     capture job and outputs
    viewer      image viewer
    app         program entry, windows of the shell

pdf and platform sit just above base and see nothing but base. Exits non-zero with one
line per offending include.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

# folder -> folders its sources may include (besides itself)
ALLOWED = {
    "base": set(),
    "platform": {"base"},
    "pdf": {"base"},
    "capture": {"base", "platform", "pdf"},
    "viewer": {"base", "platform"},
    "app": {"base", "platform", "pdf", "capture", "viewer"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def offending_includes(root=ROOT):
    for folder, allowed in ALLOWED.items():
        for src in sorted((root / folder).glob("*")):
            if src.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if m and m.group(1) in ALLOWED and m.group(1) != folder and m.group(1) not in allowed:
                    yield f"{src.relative_to(root)}:{number}: {folder}/ includes {m.group(1)}/"


def main():
    bad = list(offending_includes())
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
