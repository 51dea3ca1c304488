"""Whether each test desktop can be brought up on this machine at all: the programs and files
it starts from. scripts/test runs this before the tests; for a desktop that lacks a piece it
prints one line naming the desktop and the piece, and exits 1, so that nobody has to read a
test's timeout to learn that, say, the machine has no tint2.

    python3 tests/e2e/preflight.py          # silent, exit 0, when every desktop can start
"""

import glob
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from window_manager import OPENBOX_RC  # noqa: E402
from kwin_desktop import KWIN  # noqa: E402

# What every desktop's tests drive it with.
COMMON = ["dbus-daemon", "python3", "convert"]
X11 = ["Xvfb", "xdotool", "xwininfo", "xprop", "xset", "xclip", "import"]
WAYLAND_CLIENTS = ["wl-copy", "wl-paste"]


def libexec(name):
    """A helper program in one of the places distributions put them."""
    return "%s:/usr/libexec/%s|/usr/lib/*/libexec/%s" % (name, name, name)


PORTAL = libexec("xdg-desktop-portal")

DESKTOPS = [
    ("Xvfb with openbox and tint2", X11 + ["openbox", "tint2", OPENBOX_RC]),
    ("Xvfb with xfwm4", X11 + ["xfwm4", "xfconfd:/usr/lib/*/xfce4/xfconf/xfconfd"]),
    ("the private print spooler", ["cupsd", "lpadmin", "lpstat", "/usr/lib/cups/backend/cups-pdf",
                                   "cups-pdf's PPD:/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"]),
    ("sway", WAYLAND_CLIENTS + ["sway", "grim", "wtype", "setpriv", "Xwayland", "stdbuf", "gdbus",
                                PORTAL, libexec("xdg-desktop-portal-wlr")]),
    ("KWin", WAYLAND_CLIENTS + [KWIN, "kbuildsycoca:/usr/bin/kbuildsycoca6|/usr/bin/kbuildsycoca5",
                                libexec("xdg-desktop-portal-kde"),
                                # Breeze decorates the test windows (title bar, shadow)
                                "kwin-style-breeze:/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so"
                                "|/usr/lib/*/qt6/plugins/org.kde.kdecoration3/org.kde.breeze.so"]),
    ("GNOME Shell", WAYLAND_CLIENTS + ["gnome-shell", PORTAL,
                                       libexec("xdg-desktop-portal-gnome"),
                                       "python3-gi:module gi"]),
]


def missing(piece):
    """None when `piece` is here; otherwise its name. A piece is a program on PATH, an
    absolute path, "name:/path|/path..." (a file under another name, in any of the places,
    which may hold wildcards), or "name:module M" (a module of the system's python3)."""
    name, _, where = piece.partition(":") if ":" in piece and not piece.startswith("/") else (piece, "", "")
    if where.startswith("module "):
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        ok = subprocess.run([python, "-c", "import " + where[len("module "):]],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        return None if ok else name
    path = where or name
    if path.startswith("/"):
        return None if any(glob.glob(p) for p in path.split("|")) else name
    return None if shutil.which(path) else name


def main():
    failed = False
    for desktop, pieces in DESKTOPS:
        lacking = [m for m in (missing(p) for p in COMMON + pieces) if m]
        if lacking:
            failed = True
            print("test desktop %s cannot start on this machine: missing %s"
                  % (desktop, ", ".join(lacking)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
