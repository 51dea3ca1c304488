#!/usr/bin/env python3
"""Every project include points down the layers: a folder may include only folders below it.

    base        standard C++ building blocks shared by everything above
    platform    our layer over the desktop and the system, one folder per service:
                  x11, wayland, picture    connection helpers and picture formats
                  desktop                  which session this is, the session bus, portal requests
                  system                   instance lock, folders, profile file, memory, shell
                  screen, clipboard, hotkeys, tray, print, windows, overlay    the services
    pdf         the PDF writer
    capture     capture job and outputs
    viewer      image viewer
    app         program entry, windows of the shell

pdf and platform sit just above base and see nothing but base. Inside platform a service
sees the helpers and the desktop and system folders, never another service: no sideways
include. A source file straight in platform/, or in a platform folder missing from the
table, is an error too (a new service gets its place here). Exits non-zero with one line
per offending include or file.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

HELPERS = {"platform/x11", "platform/wayland", "platform/picture"}
BELOW_SERVICES = {"base", "platform/desktop", "platform/system"} | HELPERS
PLATFORM = {
    "platform/x11": {"base"},
    "platform/wayland": {"base"},
    "platform/picture": {"base"},
    "platform/desktop": {"base"},
    "platform/system": {"base", "platform/x11", "platform/desktop"},
    "platform/screen": BELOW_SERVICES,
    "platform/clipboard": BELOW_SERVICES,
    "platform/hotkeys": BELOW_SERVICES,
    "platform/tray": BELOW_SERVICES,
    "platform/print": BELOW_SERVICES,
    "platform/windows": BELOW_SERVICES,
    "platform/overlay": BELOW_SERVICES,
}

# folder -> folders its sources may include (besides itself)
ALLOWED = {
    "base": set(),
    **PLATFORM,
    "pdf": {"base"},
    "capture": {"base", "pdf", *PLATFORM},
    "viewer": {"base", *PLATFORM},
    "app": {"base", "pdf", "capture", "viewer", *PLATFORM},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:platform/)?[^"/]+)/')
SOURCE_SUFFIXES = (".h", ".cpp")


def misplaced_files(root=ROOT):
    platform = root / "platform"
    for entry in sorted(platform.iterdir()):
        if entry.is_file() and entry.suffix in SOURCE_SUFFIXES:
            yield f"{entry.relative_to(root)}: a source file outside the service folders of platform/"
        elif entry.is_dir() and f"platform/{entry.name}" not in PLATFORM:
            yield f"{entry.relative_to(root)}/: a platform folder the layer table does not know"


def offending_includes(root=ROOT):
    for folder, allowed in ALLOWED.items():
        for src in sorted((root / folder).glob("*")):
            if src.suffix not in SOURCE_SUFFIXES:
                continue
            for number, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target == "platform" or (target.startswith("platform/") and target not in ALLOWED):
                    yield f"{src.relative_to(root)}:{number}: includes {target}/, which is no folder of the layers"
                elif target in ALLOWED and target != folder and target not in allowed:
                    yield f"{src.relative_to(root)}:{number}: {folder}/ includes {target}/"


def main():
    bad = [*misplaced_files(), *offending_includes()]
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
