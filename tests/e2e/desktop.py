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
"""

import glob
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

from a11y import Accessibility

OPENBOX_RC = "/etc/xdg/openbox/rc.xml"
TRAY_WIDTH, TRAY_HEIGHT = 200, 32
# How long a part of the desktop may take to come up. Generous: on a loaded machine (other
# builds beside the tests) starting a program can take many seconds; a wait ends as soon
# as the part is there.
START_SECONDS = 30
# The tray: tint2 with the settings of scripts/tint2rc (TRAY_WIDTH x TRAY_HEIGHT at the
# bottom right).
TINT2_RC = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "scripts", "tint2rc")
CUPS_PDF_PPD = "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"
SYSTEM_SERVICE_DIR = "/usr/share/dbus-1/services"
A11Y_BUS_SERVICES = ["org.a11y.Bus.service"]
# A session bus whose only services are the desktop's own (bus_services) and the
# accessibility bus.
PRIVATE_SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=%(runtime)s</listen>
  <servicedir>%(services)s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def sanitizer_options(env, log_dir, wayland=False, readable_copy_in=None):
    """Adapts a sanitized build's options (scripts/test --sanitize) in `env` to a desktop:
    reports of every program on it go to `log_dir`, and close() fails when there is one.

    For Wayland clients (`wayland`): libwayland-client has no frame pointers, so the fast
    unwinder stops inside it, and a block kept by a library the client reaches through Qt's
    Wayland plugin would be reported without the frames that say whose it is. The slow
    unwinder shows them, so the suppressions can name those libraries and leave ours
    reported. (One such block: Mesa's software driver, which Qt's Wayland plugin loads for
    EGL, keeps its CPU topology on AMD Zen processors in a 128-byte block that its globals
    alone point to; the driver is unloaded before the leak check at exit, and with the fast
    unwinder the block looked like a leak of an unknown module on such machines only.)

    `readable_copy_in`: a folder where a copy of the suppressions file is put, for programs
    run as a user who cannot read the original."""
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in env:
            env[name] += ":log_path=" + os.path.join(log_dir, "sanitizer")
    if wayland and "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
    if readable_copy_in and "suppressions=" in env.get("LSAN_OPTIONS", ""):
        options = env["LSAN_OPTIONS"].split(":")
        for i, option in enumerate(options):
            if option.startswith("suppressions="):
                copy = os.path.join(readable_copy_in, "lsan.supp")
                shutil.copy(option[len("suppressions="):], copy)
                os.chmod(copy, 0o644)
                options[i] = "suppressions=" + copy
        env["LSAN_OPTIONS"] = ":".join(options)


class DesktopError(RuntimeError):
    """A part of the desktop could not be brought up."""


_BUS_HEADER = re.compile(r"^(method call|method return|error|signal) time=\S+ sender=(\S+) -> destination=(\S+)(.*)$")


def bus_messages(lines):
    """The messages in the output lines of `dbus-monitor`: [{kind ("method call", "method
    return", "error", "signal"), sender, destination, serial, reply_serial, path, interface,
    member, error_name, strings, uints and objects (the string, uint32 and object path
    arguments, in order)}]."""
    messages = []
    for line in lines:
        m = _BUS_HEADER.match(line)
        if m:
            fields = dict(re.findall(r"(\w+)=([^\s;]+)", m.group(4)))
            messages.append({"kind": m.group(1), "sender": m.group(2), "destination": m.group(3),
                             "serial": fields.get("serial"), "reply_serial": fields.get("reply_serial"),
                             "path": fields.get("path"), "interface": fields.get("interface"),
                             "member": fields.get("member"), "error_name": fields.get("error_name"),
                             "strings": [], "uints": [], "objects": []})
        elif messages:
            s = re.match(r'^\s+string "(.*)"$', line)
            if s:
                messages[-1]["strings"].append(s.group(1))
            u = re.match(r"^\s+uint32 (\d+)$", line)
            if u:
                messages[-1]["uints"].append(int(u.group(1)))
            o = re.match(r'^\s+object path "(.*)"$', line)
            if o:
                messages[-1]["objects"].append(o.group(1))
    return messages


def wait_for(condition, timeout, what="condition", interval=0.02):
    """Polls `condition` until it returns a true value, which is returned.
    Raises TimeoutError naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Process:
    """A program started on the desktop, its own process group leader. Its stdout is
    collected line by line (`lines`, `wait_line`); stderr goes to a file (`stderr_text`)."""

    def __init__(self, args, env, cwd, log_dir, stdin=True):
        self.args = list(args)
        self._lines = []
        self._cond = threading.Condition()
        name = os.path.basename(self.args[0])
        self._err_path = tempfile.mktemp(prefix=name + ".", suffix=".stderr", dir=log_dir)
        self._err = open(self._err_path, "wb")
        self.popen = subprocess.Popen(
            self.args, env=env, cwd=cwd, start_new_session=True,
            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=self._err)
        self.pid = self.popen.pid
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.popen.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._cond:
                self._lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()
        try:
            self.popen.stdout.close()
        except OSError:
            pass

    @property
    def lines(self):
        with self._cond:
            return list(self._lines)

    def wait_line(self, pattern, timeout=10, start=0):
        """The first stdout line from index `start` on that matches the regular expression
        `pattern` (re.search); returns the match. TimeoutError (with what was seen) when
        none comes, also when the program ends first."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self._lines[start:]:
                    m = rx.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or (self.popen.poll() is not None and not self._reader.is_alive()):
                    raise TimeoutError("no line matching %r from %s; output: %r; stderr: %s" % (
                        pattern, self.args[0], self._lines[-20:], self.stderr_text()[-2000:]))
                self._cond.wait(min(left, 0.1))

    def send(self, line):
        """Writes one line to the program's stdin."""
        self.popen.stdin.write((line + "\n").encode())
        self.popen.stdin.flush()

    def ask(self, line, pattern, timeout=10):
        """Sends `line` and waits for the first later output line matching `pattern`."""
        start = len(self.lines)
        self.send(line)
        return self.wait_line(pattern, timeout, start)

    def stderr_text(self):
        try:
            with open(self._err_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def running(self):
        return self.popen.poll() is None

    def signal(self, signo):
        if self.running():
            os.kill(self.pid, signo)

    def wait(self, timeout=10):
        """The exit code; TimeoutError when the program is still running after `timeout`."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError("%s still running after %.1f s" % (self.args[0], timeout))

    def stop(self, grace=3.0):
        """Ends the whole process group: SIGTERM, then SIGKILL after `grace` seconds."""
        for signo, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pid, signo)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                self.popen.wait(wait)
                break
            except subprocess.TimeoutExpired:
                continue
        # Stragglers of the group (children that outlived the leader).
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        # A process outside the group that inherited the output pipe keeps the reader
        # waiting, and closing the pipe under a waiting reader blocks until it reads: the
        # pipe is then left to the reader, which ends once that process does (the desktop
        # ends such strays as it closes).
        self._reader.join(2)
        streams = [self.popen.stdin] + ([] if self._reader.is_alive() else [self.popen.stdout])
        for stream in streams:
            try:
                if stream:
                    stream.close()
            except OSError:
                pass
        self._err.close()


class Desktop:
    def __init__(self, width=1920, height=1080, depth=24, wm=True, tray=True, cups=False,
                 session_bus=False, bus_services=None, max_seconds=480):
        self.width, self.height, self.depth = width, height, depth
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

    @property
    def a11y(self):
        """The accessibility bus of this desktop's session bus (made on first use)."""
        if getattr(self, "_a11y", None) is None:
            address = getattr(self, "bus_address", None)
            if not address:
                raise DesktopError("the desktop has no session bus")
            self._a11y = Accessibility(address)
        return self._a11y

    def close_a11y(self):
        # (Desktops that set themselves up without Desktop.__init__ have none.)
        if getattr(self, "_a11y", None) is not None:
            self._a11y.close()
            self._a11y = None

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

    # ----------------------------------------------------------------- parts
    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            # Xvfb picks a free display itself and writes its number into the pipe. Without
            # -noreset it starts afresh whenever its last client leaves (after the first
            # xdpyinfo, before openbox connects), and closes connections made meanwhile.
            err = open(os.path.join(self.log_dir, "Xvfb.stderr"), "wb")
            popen = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"],
                env=self.env, cwd=self.root, start_new_session=True, pass_fds=(write_fd,),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            err.close()
            os.close(write_fd)
            write_fd = -1
            self._procs.append(_Adopted(popen))
            number = b""
            deadline = time.monotonic() + START_SECONDS
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise DesktopError("Xvfb did not report its display")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise DesktopError("Xvfb ended: " + self._log("Xvfb.stderr"))
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        wait_for(lambda: self._quiet(["xdpyinfo"]) == 0, START_SECONDS, "Xvfb on " + self.display)
        # No auto-repeat: on a loaded machine xdotool's release may come later than the
        # repeat delay, and one "press" would reach the programs as several.
        self.set_autorepeat(False)

    def _start_wm(self):
        with open(OPENBOX_RC, encoding="utf-8") as f:
            rc = f.read()
        rc = re.sub(r'<keybind key="(A-)?Print">.*?</keybind>', "", rc, flags=re.S)
        path = os.path.join(self.root, "openbox-rc.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(rc)
        self.wm = self.start(["openbox", "--config-file", path], stdin=False)
        wait_for(lambda: self.selection_owner("WM_S0"), START_SECONDS, "openbox to own WM_S0")
        wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), START_SECONDS, "openbox ready")

    def _start_xfwm4(self):
        """xfwm4 with its compositor (Xfce's window manager as installed, its settings the
        defaults): windows reach the screen when it next composites it."""
        self.wm = self.start(["xfwm4", "--compositor=on"], stdin=False)
        wait_for(lambda: self.selection_owner("WM_S0"), START_SECONDS, "xfwm4 to own WM_S0")
        wait_for(lambda: self.selection_owner("_NET_WM_CM_S0"), START_SECONDS, "xfwm4's compositor")
        wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), START_SECONDS, "xfwm4 ready")

    def start_tray(self):
        """Starts the tray (tint2) and waits until it owns the tray selection."""
        self.tray = self.start(["tint2", "-c", TINT2_RC], stdin=False)
        wait_for(lambda: self.selection_owner("_NET_SYSTEM_TRAY_S0"), START_SECONDS,
                 "tint2 to own _NET_SYSTEM_TRAY_S0")
        return self.tray

    def stop_tray(self):
        """Ends the tray and waits until the tray selection has no owner."""
        if self.tray:
            self.tray.stop()
            self._procs.remove(self.tray)
            self.tray = None
        wait_for(lambda: not self.selection_owner("_NET_SYSTEM_TRAY_S0"), START_SECONDS,
                 "the tray selection to be free")

    def _start_cups(self):
        """A private cupsd on a socket of its own, with the cups-pdf printer "PDF" (the
        default) writing into self.pdf_dir. cups-pdf reads its settings only from
        /etc/cups, so a per-queue file /etc/cups/cups-pdf-<queue>.conf is written there
        and removed again on close."""
        if os.geteuid() != 0:
            raise DesktopError("the private cupsd needs root")
        if not os.path.exists("/usr/lib/cups/backend/cups-pdf"):
            raise DesktopError("cups-pdf is not installed")
        base = tempfile.mkdtemp(prefix="zol-cups.")
        self._cups_root = base
        os.chmod(base, 0o755)  # filters run as the lp user and must reach the spool
        dirs = {n: os.path.join(base, n) for n in ("etc", "spool", "cache", "state", "log")}
        for d in dirs.values():
            os.makedirs(d, exist_ok=True)
            os.chmod(d, 0o755)
        os.makedirs(os.path.join(dirs["etc"], "ppd"), exist_ok=True)
        os.makedirs(os.path.join(dirs["spool"], "tmp"), exist_ok=True)
        os.chmod(os.path.join(dirs["spool"], "tmp"), 0o1777)
        self.pdf_dir = os.path.join(self.root, "pdf")
        os.makedirs(self.pdf_dir, exist_ok=True)
        os.chmod(self.root, 0o755)
        os.chmod(self.pdf_dir, 0o777)
        sock = os.path.join(base, "cups.sock")
        files_conf = os.path.join(dirs["etc"], "cups-files.conf")
        with open(files_conf, "w") as f:
            f.write("\n".join([
                "ServerRoot " + dirs["etc"], "RequestRoot " + dirs["spool"],
                "CacheDir " + dirs["cache"], "StateDir " + dirs["state"],
                "TempDir " + os.path.join(dirs["spool"], "tmp"),
                "ErrorLog " + os.path.join(dirs["log"], "error_log"),
                "AccessLog " + os.path.join(dirs["log"], "access_log"),
                "PageLog " + os.path.join(dirs["log"], "page_log"),
                "SystemGroup root", "LogFileGroup root", "FileDevice Yes", ""]))
        conf = os.path.join(dirs["etc"], "cupsd.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "LogLevel warn", "Listen " + sock, "Browsing No", "WebInterface No",
                "DefaultAuthType None", "IdleExitTimeout 0",
                "<Location />", "  Order allow,deny", "  Allow all", "</Location>",
                "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>",
                "</Policy>", ""]))
        queue = "zol%d" % os.getpid()
        self._cups_pdf_conf = "/etc/cups/cups-pdf-%s.conf" % queue
        with open(self._cups_pdf_conf, "w") as f:
            f.write("Out %s\nAnonDirName %s\nLabel 0\nGrp root\n" % (self.pdf_dir, self.pdf_dir))
        self.env["CUPS_SERVER"] = sock
        self.cups_socket = sock
        # (cupsd runs as root also on desktops whose programs run as another user)
        self.cupsd = Desktop.start(self, ["cupsd", "-f", "-c", conf, "-s", files_conf], stdin=False)
        # (lpstat -r ends with 0 also when it finds no scheduler: its words tell, in English
        # only under the C locale.)
        wait_for(lambda: self._output(["env", "LC_ALL=C", "lpstat", "-r"]) == "scheduler is running",
                 START_SECONDS,
                 "cupsd to answer")
        for args in (["lpadmin", "-p", "PDF", "-v", "cups-pdf:/" + queue, "-m", CUPS_PDF_PPD,
                      "-E", "-o", "PageSize=A4"], ["lpadmin", "-d", "PDF"]):
            r = subprocess.run(args, env=self.env, capture_output=True, timeout=30)
            if r.returncode != 0:
                raise DesktopError("%s failed: %s" % (" ".join(args), r.stderr.decode()))

    def _start_session_bus(self):
        """A private session bus: dbus-daemon prints its address once it listens. The bus
        starts the programs of `bus_services` ({bus name: command line}) for calls to their
        names, from service files in the user's data folder; the machine's own services only
        with `system_services`."""
        services = os.path.join(self.env["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        for name, command in self.bus_services.items():
            with open(os.path.join(services, name + ".service"), "w", encoding="utf-8") as f:
                f.write("[D-BUS Service]\nName=%s\nExec=%s\n" % (name, command))
        # The accessibility bus, which the tests' AT-SPI helpers (a11y.py) read windows through.
        for name in A11Y_BUS_SERVICES:
            if os.path.exists(os.path.join(SYSTEM_SERVICE_DIR, name)):
                shutil.copy(os.path.join(SYSTEM_SERVICE_DIR, name), services)
        config = ["--session"]
        if not self.system_services:
            path = os.path.join(self.root, "session-bus.conf")
            with open(path, "w", encoding="utf-8") as f:
                f.write(PRIVATE_SESSION_BUS % {"runtime": self.runtime_dir, "services": services})
            config = ["--config-file=" + path]
        bus = self.start(["dbus-daemon"] + config + ["--nofork", "--print-address=1"], stdin=False)
        self.bus_address = bus.wait_line(r"^unix:\S+$", 10).group(0)
        self.bus_pid = bus.pid
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def wait_for_printed(self, count=1, timeout=60):
        """Waits until the print queue is empty and `count` finished PDF files are in
        self.pdf_dir; returns their paths, oldest first."""
        def done():
            r = subprocess.run(["lpstat", "-o"], env=self.env, capture_output=True, timeout=10)
            if r.stdout.strip():
                return None
            files = [os.path.join(self.pdf_dir, n) for n in os.listdir(self.pdf_dir)
                     if n.endswith(".pdf")]
            if len(files) < count or any(os.path.getsize(p) == 0 for p in files):
                return None
            return sorted(files, key=os.path.getmtime)
        return wait_for(done, timeout, "%d printed PDF file(s)" % count, interval=0.1)

    # ----------------------------------------------------------------- programs
    def start(self, args, stdin=True, env=None, cwd=None):
        """Starts a program on the desktop (its own process group; ended on close)."""
        p = Process(args, env=env or self.env, cwd=cwd or self.home, log_dir=self.log_dir,
                    stdin=stdin)
        self._procs.append(p)
        return p

    def run(self, args, **kw):
        """Same as start(); named for the program under test."""
        return self.start(args, **kw)

    def start_program(self, *args, env=None):
        """Starts the program under test ($ZOL_BINARY) with `args`; `env` adds to or
        overrides the desktop's environment (a value None removes the variable)."""
        binary = os.environ.get("ZOL_BINARY")
        if not binary:
            raise DesktopError("ZOL_BINARY is not set")
        full = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
            else:
                full[k] = v
        return self.start([binary] + list(args), env=full)

    def command(self, args, timeout=20, check=True, input=None):
        """Runs a short command on the desktop; returns its stdout (bytes)."""
        r = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout, input=input)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                        r.stderr.decode("utf-8", "replace")))
        return r.stdout

    def _quiet(self, args):
        try:
            return subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=10).returncode
        except subprocess.TimeoutExpired:
            return -1

    def _output(self, args):
        """A short command's stdout as stripped text ("" when it fails to run)."""
        try:
            r = subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return r.stdout.decode("utf-8", "replace").strip()

    def _log(self, name):
        try:
            with open(os.path.join(self.log_dir, name), "rb") as f:
                return f.read().decode("utf-8", "replace")[-2000:]
        except OSError:
            return ""

    def wait_for(self, condition, timeout, what="condition", interval=0.02):
        return wait_for(condition, timeout, what, interval)

    # ----------------------------------------------------------------- input
    def key(self, *keys, delay_ms=30):
        """Presses and releases each key combination, e.g. key("Print"), key("alt+Print")."""
        self.command(["xdotool", "key", "--delay", str(delay_ms)] + list(keys))

    def key_down(self, key):
        self.command(["xdotool", "keydown", key])

    def key_up(self, key):
        self.command(["xdotool", "keyup", key])

    def mouse_location(self):
        out = self.command(["xdotool", "getmouselocation", "--shell"]).decode()
        return tuple(int(re.search(k + r"=(-?\d+)", out).group(1)) for k in ("X", "Y"))

    def mouse_move(self, x, y):
        """Moves the pointer and waits until the server has it there."""
        if self.mouse_location() == (x, y):
            return  # (xdotool's --sync would wait for a motion that never comes)
        self.command(["xdotool", "mousemove", str(x), str(y)])
        wait_for(lambda: self.mouse_location() == (x, y), 5, "the pointer at %d,%d" % (x, y))

    def mouse_down(self, button=1):
        self.command(["xdotool", "mousedown", str(button)])

    def mouse_up(self, button=1):
        self.command(["xdotool", "mouseup", str(button)])

    def click(self, x, y, button=1):
        self.mouse_move(x, y)
        self.command(["xdotool", "click", str(button)])

    def type_text(self, text, delay_ms=20):
        self.command(["xdotool", "type", "--delay", str(delay_ms), text])

    def set_autorepeat(self, on):
        """Turns the X server's key auto-repeat on or off (off when the desktop starts)."""
        self.command(["xset", "r", "on" if on else "off"])

    def lock_state(self):
        """{"Caps Lock": bool, "Num Lock": bool} as the server has them."""
        out = self.command(["xset", "q"]).decode()
        return {name: re.search(name + r":\s+(on|off)", out).group(1) == "on"
                for name in ("Caps Lock", "Num Lock")}

    # ----------------------------------------------------------------- windows
    def windows_named(self, pattern):
        """Ids of mapped windows whose title matches the regular expression."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           env=self.env, capture_output=True, timeout=10)
        return [int(w) for w in r.stdout.split()]

    def wait_window(self, pattern, timeout=10):
        """The id of the first mapped window whose title matches, once there is one."""
        return wait_for(lambda: self.windows_named(pattern), timeout,
                        "a window named %r" % pattern)[0]

    def tray_icon(self, wm_class):
        """(x, y, width, height) of the shown window of the WM_CLASS `wm_class` that sits in
        the tray's area (a docked tray icon; Qt names it after the program), or None."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", wm_class],
                           env=self.env, capture_output=True, timeout=10)
        left, top = self.width - TRAY_WIDTH, self.height - TRAY_HEIGHT
        for wid in r.stdout.split():
            try:
                x, y, w, h = self.window_geometry(int(wid))
            except RuntimeError:
                continue  # gone meanwhile
            if x >= left and y >= top and x + w <= self.width and y + h <= self.height:
                return (x, y, w, h)
        return None

    def window_geometry(self, wid):
        """(x, y, width, height) of a window's inside, in root coordinates (xwininfo)."""
        out = self.command(["xwininfo", "-id", str(wid)]).decode()
        get = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"),
                get("Width"), get("Height"))

    def window_title(self, wid):
        return self.command(["xdotool", "getwindowname", str(wid)]).decode().rstrip("\n")

    def active_window(self):
        """The id in _NET_ACTIVE_WINDOW, or None."""
        v = self.root_property("_NET_ACTIVE_WINDOW")
        m = re.search(r"window id # (0x[0-9a-f]+)", v or "")
        return int(m.group(1), 16) if m and int(m.group(1), 16) else None

    def frame_of(self, wid):
        """(left, top, right, bottom) of the window manager's frame around a client
        (the client's ancestor that is a child of the root)."""
        root = int(re.search(r"Window id: (0x[0-9a-f]+)",
                             self.command(["xwininfo", "-root"]).decode()).group(1), 16)
        w = wid
        while True:
            out = self.command(["xwininfo", "-children", "-id", str(w)]).decode()
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
            if parent == root:
                break
            w = parent
        x, y, width, height = self.window_geometry(w)
        return (x, y, x + width, y + height)

    def open_message_window(self, text="zol", geometry=None):
        """A plain X client window (xmessage); returns (process, window id)."""
        args = ["xmessage"]
        if geometry:
            args += ["-geometry", geometry]
        title = "zol-xmessage-%d" % len(self._procs)
        args += ["-title", title, text]
        p = self.start(args, stdin=False)
        wid = wait_for(lambda: self.windows_named("^%s$" % title), START_SECONDS, "xmessage window")[0]
        return p, wid

    def root_property(self, name):
        """xprop's text of a root window property, or "" when it is not set."""
        r = subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True, timeout=10)
        text = r.stdout.decode("utf-8", "replace")
        return "" if r.returncode != 0 or "not found" in text or "no such atom" in text else text

    def selection_owner(self, selection):
        """The window owning an X selection (0 when none), asked over the X protocol."""
        return _XConnection(self.display).selection_owner(selection)

    # ----------------------------------------------------------------- pictures
    def clipboard_targets(self):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"],
                           env=self.env, capture_output=True, timeout=10)
        return r.stdout.decode("utf-8", "replace").split() if r.returncode == 0 else []

    def clipboard(self, target="image/png"):
        """The CLIPBOARD contents in `target`, or None when the owner has none."""
        r = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"],
                           env=self.env, capture_output=True, timeout=10)
        return r.stdout if r.returncode == 0 else None

    def screen_reader(self):
        """A ScreenReader on this desktop (close() it when done)."""
        return ScreenReader(self.display)

    def screenshot(self, region=None):
        """The screen as a Picture (ImageMagick `import -window root`), optionally cropped
        to (left, top, right, bottom)."""
        args = ["import", "-window", "root"]
        if region:
            l, t, r, b = region
            args += ["-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), "+repage"]
        return Picture.from_ppm(self.command(args + ["-depth", "8", "ppm:-"]))

    def settled_screenshot(self, region=None, timeout=10):
        """A screenshot (as screenshot()) once the screen has stopped changing: two shots
        in a row, 0.1 s apart, are equal. Windows that were just shown or activated may
        still be painting their inside or their frame."""
        shots = [self.screenshot(region)]

        def still():
            time.sleep(0.1)
            shots.append(self.screenshot(region))
            return shots[-1].data == shots[-2].data
        wait_for(still, timeout, "the screen to settle", interval=0)
        return shots[-1]

    def to_picture(self, data):
        """Any picture file's bytes (PNG, BMP, JPEG, ...) as a Picture, via ImageMagick."""
        return Picture.from_ppm(self.command(["convert", "-", "-depth", "8", "ppm:-"], input=data))


class Picture:
    """An RGB picture: width, height and rows of r,g,b bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    @staticmethod
    def from_ppm(blob):
        m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", blob)
        if not m:
            raise ValueError("not a binary PPM picture")
        w, h, maxval = int(m.group(1)), int(m.group(2)), int(m.group(3))
        if maxval != 255:
            raise ValueError("PPM with maxval %d" % maxval)
        data = blob[m.end():m.end() + w * h * 3]
        if len(data) != w * h * 3:
            raise ValueError("short PPM picture")
        return Picture(w, h, data)

    @staticmethod
    def load(path):
        with open(path, "rb") as f:
            return Picture.from_ppm(f.read())

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, right, bottom):
        rows = [self.data[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Picture(right - left, bottom - top, b"".join(rows))

    def first_difference(self, other):
        """None when equal; else a text naming the size or the first differing pixel."""
        if (self.width, self.height) != (other.width, other.height):
            return "size %dx%d vs %dx%d" % (self.width, self.height, other.width, other.height)
        if self.data == other.data:
            return None
        i = next(k for k in range(len(self.data)) if self.data[k] != other.data[k]) // 3
        x, y = i % self.width, i // self.width
        return "pixel %d,%d: %r vs %r" % (x, y, self.pixel(x, y), other.pixel(x, y))


class _Adopted:
    """A Popen the desktop started itself, ended like a Process."""

    def __init__(self, popen):
        self.popen = popen
        self.pid = popen.pid

    def stop(self, grace=3.0):
        for signo, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pid, signo)
            except (ProcessLookupError, PermissionError):
                return
            try:
                self.popen.wait(wait)
                return
            except subprocess.TimeoutExpired:
                continue


class ScreenReader:
    """Reads the screen over one X connection of its own, fast enough to sample it many times
    a second (`import` takes a good part of a second for each picture)."""

    def __init__(self, display):
        self._x = _XConnection(display, keep_open=True)

    def grab(self, region):
        """The screen's (left, top, right, bottom) as a Picture."""
        l, t, r, b = region
        w, h = r - l, b - t
        x = self._x
        x.sock.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, x.root, l, t, w, h, 0xFFFFFFFF))
        raw = x._reply()[32:32 + w * h * 4]  # depth 24: B,G,R,X per pixel
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return Picture(w, h, rgb)

    def close(self):
        self._x.sock.close()


class _XConnection:
    """Just enough of the X11 protocol over the display's local socket to ask who owns
    a selection (no command-line tool answers that)."""

    def __init__(self, display, keep_open=False):
        number = re.match(r"^:(\d+)", display).group(1)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30 if keep_open else 5)
        self.sock.connect("/tmp/.X11-unix/X" + number)
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        if head[0] != 1:
            raise DesktopError("X server refused the connection")
        setup = self._recv(struct.unpack("<H", head[6:8])[0] * 4)
        # The first screen's root: after the fixed part, the vendor string and the formats.
        vendor_length, formats = struct.unpack("<H", setup[16:18])[0], setup[21]
        at = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
        self.root = struct.unpack("<I", setup[at:at + 4])[0]

    def _recv(self, n):
        buf = bytearray()
        while len(buf) < n:
            chunk = self.sock.recv(min(n - len(buf), 1 << 20))
            if not chunk:
                raise DesktopError("X connection closed")
            buf += chunk
        return bytes(buf)

    def _reply(self):
        head = self._recv(32)
        while head[0] > 1:  # an event every client gets (MappingNotify after xdotool's keys)
            head = self._recv(32)
        if head[0] == 0:
            raise DesktopError("X error %d" % head[1])
        extra = struct.unpack("<I", head[4:8])[0] * 4
        return head + self._recv(extra)

    def selection_owner(self, name):
        try:
            raw = name.encode()
            pad = (4 - len(raw) % 4) % 4
            self.sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw))
                              + raw + b"\0" * pad)
            atom = struct.unpack("<I", self._reply()[8:12])[0]
            self.sock.sendall(struct.pack("<BxHI", 23, 2, atom))
            return struct.unpack("<I", self._reply()[8:12])[0]
        finally:
            self.sock.close()
