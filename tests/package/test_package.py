"""The Debian package: scripts/package builds it; its desktop entries, AppStream metadata and
lintian find no error; it holds every file a user needs; `apt-get install ./<deb>` installs it;
the installed /usr/bin/zol-screenshot tells the package's version and prints the desktop on
PrintScreen on a private desktop; after `apt-get remove` the login entry kept in /etc is skipped
for its TryExec; `apt-get purge` removes it again, also that login entry.

Needs root (apt-get, the private cupsd); skipped (exit 77) otherwise. Installing touches the
system, so checkouts on one machine take turns through a lock file."""

import fcntl
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from desktop import Desktop  # noqa: E402

SKIP = 77
APP_ID = "jp.zol.ScreenShot"
PACKAGE = "zol-screenshot"
INSTALLED = "/usr/bin/zol-screenshot"
FILES = [
    "usr/bin/zol-screenshot",
    "usr/share/applications/%s.desktop" % APP_ID,
    "etc/xdg/autostart/%s.desktop" % APP_ID,
    "usr/share/icons/hicolor/48x48/apps/%s.png" % APP_ID,
    "usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "usr/share/man/man1/zol-screenshot.1.gz",
    "usr/share/doc/zol-screenshot/copyright",
    "usr/share/doc/zol-screenshot/changelog.Debian.gz",
    "usr/share/dbus-1/services/%s.service" % APP_ID,
]
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


def run(args, timeout=900, **kw):
    r = subprocess.run(args, capture_output=True, timeout=timeout, **kw)
    out = (r.stdout + r.stderr).decode("utf-8", "replace")
    assert r.returncode == 0, "%s failed (%d):\n%s" % (" ".join(args), r.returncode, out[-4000:])
    return out


def build():
    """Runs scripts/package; its last output line is the package's path."""
    r = subprocess.run([os.path.join(ROOT, "scripts", "package")], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=1800)
    out = r.stdout.decode("utf-8", "replace")
    assert r.returncode == 0, "scripts/package failed (%d):\n%s" % (r.returncode, out[-4000:])
    path = out.strip().splitlines()[-1]
    assert path.endswith("_amd64.deb") and os.path.isfile(path), out[-2000:]
    version = run(["dpkg-deb", "-f", path, "Version"]).strip()
    assert os.path.basename(path) == "%s_%s_amd64.deb" % (PACKAGE, version), path
    return path


def validate(deb):
    with tempfile.TemporaryDirectory(prefix="zol-deb.") as tree:
        run(["dpkg-deb", "-x", deb, tree])
        missing = [f for f in FILES if not os.path.isfile(os.path.join(tree, f))]
        assert not missing, "missing in the package: %r" % missing
        assert os.access(os.path.join(tree, FILES[0]), os.X_OK)
        for entry in (FILES[1], FILES[2]):
            out = run(["desktop-file-validate", os.path.join(tree, entry)])
            assert "error:" not in out, out
        run(["appstreamcli", "validate", "--no-net", os.path.join(tree, FILES[5])])
        page = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8",
                    os.path.join(tree, FILES[6])], env=dict(os.environ, MANWIDTH="80"))
        page = re.sub(".\b", "", page).replace("\u2010", "-").replace("\u2212", "-")
        for option in ("--capture-desktop", "--capture-window", "--capture-region",
                       "--capture-last-region", "--settings", "--viewer", "--quit", "--version", "--help", "EXIT STATUS", "zerid.ini"):
            assert option in page, "the manual page does not mention %s" % option
    control = run(["dpkg-deb", "-f", deb, "Depends", "Recommends"])
    for needed in ("libqt6widgets6", "libqt6printsupport6", "qt6-translations-l10n", "xdg-utils"):
        assert needed in control, control
    # lintian ends with a non-zero status on any error.
    out = run(["lintian", "--fail-on", "error", deb])
    assert "E: " not in out, out


def print_once():
    """The installed program on a private desktop with a PDF printer: PrintScreen prints."""
    os.environ["ZOL_BINARY"] = INSTALLED
    import print_support as ps
    with Desktop(tray=True, cups=True, max_seconds=180) as d:
        ps.start_program(d)
        path, _, _ = ps.print_one(d, "Print")
        assert os.path.getsize(path) > 0


def autostart_verdict():
    """What systemd's XDG autostart generator (which starts login entries on GNOME and KDE
    Plasma sessions) makes of the login entry in /etc: (unit made, its log)."""
    generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"
    with tempfile.TemporaryDirectory(prefix="zol-autostart.") as out:
        env = dict(os.environ, XDG_CONFIG_DIRS="/etc/xdg", XDG_CONFIG_HOME=os.path.join(out, "home"),
                   SYSTEMD_LOG_LEVEL="debug", SYSTEMD_LOG_TARGET="console")
        log = run([generator, out, out, out], env=env)
        made = [f for f in os.listdir(out) if APP_ID in f]
    return bool(made), [line for line in log.splitlines() if APP_ID in line]


def main():
    if os.geteuid() != 0:
        print("package: skipped (needs root for apt-get and the private cupsd)")
        return SKIP
    deb = build()
    validate(deb)
    lock_dir = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
    with open(os.path.join(lock_dir, "zol-screenshot-package-test.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            # Its Depends only: the recommended packages may need the network, which a test
            # root has not (apt tries them once its index knows them).
            run(APT + ["install", "--no-install-recommends", os.path.abspath(deb)], env=env)
            assert run(["dpkg-query", "-W", "-f", "${Status}", PACKAGE]) == "install ok installed"
            upstream = run(["dpkg-deb", "-f", deb, "Version"]).strip().rsplit("-", 1)[0]
            out = run([INSTALLED, "--version"], env=dict(env, DISPLAY=""))
            assert out.strip() == "zol-screenshot " + upstream, out
            print_once()
            made, log = autostart_verdict()
            assert made, "the installed login entry starts nothing: %r" % log
            run(APT + ["remove", PACKAGE], env=env)
            assert not os.path.exists(INSTALLED)
            assert os.path.isfile("/" + FILES[2]), "remove took the login entry (a conffile) too"
            # Skipped for its TryExec, as desktops that list login entries (Xfce) go by it too.
            made, log = autostart_verdict()
            assert not made and any("TryExec" in line for line in log), log
        finally:
            run(APT + ["purge", PACKAGE], env=env)
        status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", PACKAGE],
                                capture_output=True).stdout.decode()
        assert "installed" not in status or "not-installed" in status, status
        for f in FILES:
            assert not os.path.exists("/" + f), "/%s left after purge" % f
    print("package: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
