"""A private X desktop for end-to-end tests (python3 standard library only).

    with Desktop(tray=True) as d:            # Xvfb + openbox (+ tint2's tray) (+ cupsd)
        prog = d.run([os.environ["ZOL_BINARY"]])
        d.wait_for(lambda: d.windows_named("Zol"), 5, "settings window")
        d.key("Print")

Everything the desktop starts runs in a process group of its own and is ended when the
`with` block is left, also on a failed assertion, an exception, Ctrl+C, SIGTERM or the
desktop's own deadline (`max_seconds`, raised as TimeoutError in the main thread).
Every wait has a timeout; nothing sleeps a fixed long time.

What it provides:
- a private HOME (with Documents/), XDG_RUNTIME_DIR (mode 0700), XDG_CONFIG_HOME,
  XDG_DATA_HOME, XDG_CACHE_HOME, all under one temporary folder (`d.home`, `d.root`);
- Xvfb on a display it picks itself (-displayfd), 1920x1080x24 by default, no TCP;
- openbox with Debian's configuration minus its Print and Alt+Print bindings, or
  (`wm="xfwm4"`) xfwm4 with its compositor on and a private session bus for its settings;
- tint2's notification area at the bottom right (`tray=False` for none; `d.stop_tray()`,
  `d.start_tray()` to restart it; `d.tray_icon("zol-screenshot")` finds a docked icon);
- optionally a private cupsd with one cups-pdf printer "PDF" as the default, writing
  into `d.pdf_dir` (`cups=True`; clients find it through CUPS_SERVER in `d.env`);
- optionally a private D-Bus session bus (`session_bus=True`; clients find it through
  DBUS_SESSION_BUS_ADDRESS in `d.env`); without it programs on the desktop have no bus;
  `bus_services={name: command}` has the bus start a command for calls to a name (D-Bus
  activation);
- `d.env`: the environment for programs on this desktop (QT_QPA_PLATFORM=xcb);
- `d.a11y`: the programs' windows as a screen reader sees them (a11y.Accessibility; needs
  the session bus);
- key auto-repeat off (`d.set_autorepeat(True)` for a test that holds a key);
- helpers for keys, the mouse, windows, the clipboard, screenshots and PPM pictures.

Desktop is made of one part for each job, each in a module of its own: processes (Process,
Programs: start, run, command; wait_for, DesktopError), x_server (Xvfb or Xorg's dummy, root properties,
selection owners), window_manager (openbox or xfwm4; windows' names, geometry and frames),
tray_host (tint2, tray_icon), cups_spooler (cupsd and cups-pdf), session_bus (dbus-daemon,
bus_messages, a11y), x_input (keys, the mouse, lock keys) and x_pictures (screenshots, the
clipboard, ScreenReader); the pictures themselves are picture.Picture.
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading

from cups_spooler import CupsSpooler
from processes import DesktopError, Programs, sanitizer_options, wait_for
from session_bus import SessionBus
from tray_host import TrayHost
from window_manager import WindowManager
from x_input import XInput
from x_pictures import XPictures
from x_server import XServer


class Desktop(Programs, XServer, WindowManager, TrayHost, CupsSpooler, SessionBus, XInput, XPictures):
    def __init__(self, width=1920, height=1080, depth=24, wm=True, tray=True, cups=False,
                 session_bus=False, bus_services=None, max_seconds=480, monitors=None):
        self.width, self.height, self.depth = width, height, depth
        self.monitors = list(monitors or [])  # [(width, height, x, y)]: Xorg's dummy (x_server)
        self.want_wm, self.want_tray, self.want_cups = wm, tray, cups
        self.want_session_bus = session_bus or bool(bus_services)
        self.bus_services = dict(bus_services or {})
        # Whether the session bus may start the services installed on this machine; without
        # them a request never starts an installed copy of the program (another checkout's
        # package test installs one for a while).
        self.system_services = False
        self.max_seconds = max_seconds
        self._procs = []
        self.tray = None
        self.wm = None
        self.cupsd = None
        self._cups_pdf_conf = None
        self._old_handlers = {}
        self._a11y = None

    # ----------------------------------------------------------------- lifecycle
    def __enter__(self):
        self._install_handlers()
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _install_handlers(self):
        def on_alarm(signo, frame):
            raise TimeoutError("desktop deadline of %d s reached" % self.max_seconds)

        def on_term(signo, frame):
            raise KeyboardInterrupt("signal %d" % signo)

        if threading.current_thread() is threading.main_thread():
            for signo, handler in ((signal.SIGALRM, on_alarm), (signal.SIGTERM, on_term),
                                   (signal.SIGHUP, on_term)):
                self._old_handlers[signo] = signal.signal(signo, handler)
            if self.max_seconds:
                signal.alarm(self.max_seconds)

    def _start(self):
        self.root = tempfile.mkdtemp(prefix="zol-e2e.")
        self.home = os.path.join(self.root, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.runtime_dir = os.path.join(self.root, "runtime")
        self.config_home = os.path.join(self.home, ".config")
        self.log_dir = os.path.join(self.root, "logs")
        for d in (self.home, self.documents, self.config_home, self.log_dir,
                  os.path.join(self.home, ".local", "share"), os.path.join(self.home, ".cache")):
            os.makedirs(d, exist_ok=True)
        os.mkdir(self.runtime_dir, 0o700)
        os.chmod(self.runtime_dir, 0o700)

        # One locale for every test whatever the caller's: Qt's dialogs follow it.
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "CUPS_", "WAYLAND_", "LC_"))
               and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "LANGUAGE")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=self.config_home,
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        sanitizer_options(env, self.log_dir)
        self.env = env

        self._start_xvfb()
        if self.want_wm == "xfwm4":
            # xfwm4 reads its settings through xfconf, a service on the session bus.
            self.want_session_bus = False
            self.system_services = True
            self._start_session_bus()
            self._start_xfwm4()
        elif self.want_wm:
            self._start_wm()
        if self.want_tray:
            self.start_tray()
        if self.want_cups:
            self._start_cups()
        if self.want_session_bus:
            self._start_session_bus()

    def close(self):
        """Ends everything the desktop started (newest first) and removes its files."""
        if threading.current_thread() is threading.main_thread():
            signal.alarm(0)
        self.close_a11y()
        for p in reversed(self._procs):
            try:
                p.stop()
            except Exception:
                pass
        self._procs = []
        strays = self.end_strays()
        if getattr(self, "_cups_pdf_conf", None):
            try:
                os.unlink(self._cups_pdf_conf)
            except OSError:
                pass
            self._cups_pdf_conf = None
        for signo, handler in self._old_handlers.items():
            signal.signal(signo, handler)
        self._old_handlers = {}
        reports = self.sanitizer_reports()
        left = self.remove_root(keep=bool(os.environ.get("ZOL_KEEP_E2E_FILES")))
        if getattr(self, "_cups_root", None):
            shutil.rmtree(self._cups_root, ignore_errors=True)
        if reports:
            raise DesktopError("sanitizer report(s) from programs on the desktop:\n" + reports)
        if left:
            raise DesktopError("the desktop left behind: " + "; ".join(strays + left))

    def _desktop_processes(self):
        """(pid, name) of every process that still carries this desktop's HOME or runtime
        folder in its environment: all it started, also what left the process groups
        (a service a bus or the shell started, a program that made itself a session)."""
        markers = {("%s=%s" % (k, v)).encode()
                   for k, v in (("HOME", getattr(self, "home", None)),
                                ("XDG_RUNTIME_DIR", getattr(self, "runtime_dir", None))) if v}
        found = []
        if not markers:
            return found
        for pid_dir in glob.glob("/proc/[0-9]*"):
            pid = int(os.path.basename(pid_dir))
            if pid == os.getpid():
                continue
            try:
                with open(os.path.join(pid_dir, "environ"), "rb") as f:
                    if not markers & set(f.read().split(b"\0")):
                        continue
                with open(os.path.join(pid_dir, "comm"), "rb") as f:
                    name = f.read().decode("utf-8", "replace").strip()
                with open(os.path.join(pid_dir, "stat"), "rb") as f:
                    if f.read().rsplit(b")", 1)[1].split()[0] == b"Z":
                        continue  # ended, waiting for its parent to collect it
            except (OSError, IndexError):
                continue
            found.append((pid, name))
        return found

    def end_strays(self):
        """Ends the desktop's processes that outlived their process groups; what was ended,
        as texts for the report of what the desktop left behind (empty when the groups held
        everything)."""
        strays = self._desktop_processes()
        for pid, _ in strays:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        return ["process %d (%s) outside the desktop's groups, ended" % p for p in strays]

    def mounts_inside(self, folder):
        """Mount points at or below `folder`, deepest first (/proc/self/mountinfo)."""
        points = []
        with open("/proc/self/mountinfo", "rb") as f:
            for line in f:
                raw = line.split()[4].decode("utf-8", "replace")
                point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), raw)
                if point == folder or point.startswith(folder.rstrip("/") + "/"):
                    points.append(point)
        return sorted(points, key=len, reverse=True)

    def remove_root(self, keep=False):
        """Unmounts what the desktop's programs mounted inside its folder (the document
        portal mounts a FUSE file system in the runtime folder, and one whose server was
        killed stays mounted) and removes the folder (kept with `keep`). Returns what could
        not be undone, as texts; empty when nothing is left."""
        root = getattr(self, "root", None)
        if not root:
            return []
        for point in self.mounts_inside(root):
            for command in (["fusermount", "-u", "-z", point], ["umount", "-l", point]):
                try:
                    if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=30).returncode == 0:
                        break
                except (OSError, subprocess.TimeoutExpired):
                    continue
        left = ["mount %s" % point for point in self.mounts_inside(root)]
        # (a process killed while it used a FUSE mount ends only once that is unmounted)
        try:
            wait_for(lambda: not self._desktop_processes(), 10, "the desktop's processes to end",
                     interval=0.05)
        except TimeoutError:
            left += ["process %d (%s) still running" % p for p in self._desktop_processes()]
        if keep:
            return left
        shutil.rmtree(root, ignore_errors=True)
        if os.path.lexists(root):
            left.append("folder %s" % root)
        return left

    def sanitizer_reports(self):
        """The text of every sanitizer report written by a program on this desktop."""
        log_dir = getattr(self, "log_dir", None)
        if not log_dir:
            return ""
        texts = []
        for path in sorted(glob.glob(os.path.join(log_dir, "sanitizer.*"))):
            with open(path, "rb") as f:
                texts.append("== %s\n%s" % (os.path.basename(path), f.read().decode("utf-8", "replace")))
        return "\n".join(texts)
