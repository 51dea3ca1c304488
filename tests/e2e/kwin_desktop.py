"""A private headless KDE Plasma compositor (kwin_wayland) for end-to-end tests (python3
standard library only).

    entries = {"zol": os.environ["ZOL_BINARY"]}        # programs KWin lets take screenshots
    with KWinDesktop(screenshot_programs=entries) as d:
        d.start_program()                              # the program, as a Wayland client
        d.windows()                                    # [{"caption": ..., "active": ...}, ...]

What it brings up, in a private HOME and XDG_RUNTIME_DIR (as tests/e2e/desktop.py does):
- a private D-Bus session bus;
- a desktop entry in $XDG_DATA_HOME/applications for each program allowed to use KWin's
  org.kde.KWin.ScreenShot2 (KWin answers only executables named by the Exec= of such an
  entry), and KDE's service cache rebuilt (kbuildsycoca5 or 6) before KWin starts;
- kwin_wayland on a virtual 1920x1080 output, OpenGL compositing on the software renderer
  (KWIN_COMPOSE=O2; `compose="Q"` for QPainter), no lock screen, no Xwayland. Plasma 6
  composites with OpenGL only on a GPU's render node and falls back to QPainter without
  one: `d.opengl` tells what it does (ScreenShot2 gives pictures only with OpenGL; Plasma
  5 and 6.3 offer it only then, later Plasma offers it and cancels each request). /usr/bin's binary carries a file capability that a container's
  bounding set may lack (its exec fails with "Operation not permitted"): a plain copy of it
  is run;
- `d.env`: the environment for Wayland clients (WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland,
  XDG_CURRENT_DESKTOP=KDE, QT_QPA_PLATFORM=wayland, the bus).

Readiness is polled (the Wayland socket, then KWin's interfaces on the bus); everything
started runs in process groups of its own and is ended when the `with` block is left, also on
a failure (see Desktop).
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import threading

from desktop import Desktop
from processes import DesktopError, START_SECONDS, sanitizer_options, wait_for

KWIN = "/usr/bin/kwin_wayland"
SOCKET = "wayland-zol"
SCREENSHOT_INTERFACE = "org.kde.KWin.ScreenShot2"
# What the scripts below use of KWin's scripting API, which Plasma 6 renamed: the managed
# windows (clientList, now windowList) and the active one (activeClient, now activeWindow).
SCRIPT_HELPERS = (
    "function managedWindows() {\n"
    "  return workspace.windowList ? workspace.windowList() : workspace.clientList(); }\n"
    "function activateWindow(w) {\n"
    "  if ('activeWindow' in workspace) workspace.activeWindow = w; else workspace.activeClient = w; }\n")
RESTRICTED_KEY = "X-KDE-DBUS-Restricted-Interfaces"


def sycoca_tool():
    """The tool that rebuilds KDE's service cache for this KWin: Frameworks 6 beside Plasma 6,
    5 beside Plasma 5 (each reads only its own cache)."""
    for tool in ("kbuildsycoca6", "kbuildsycoca5"):
        if shutil.which(tool):
            return tool
    raise DesktopError("neither kbuildsycoca6 nor kbuildsycoca5 is installed")


def desktop_entry(name, executable, template=None):
    """The text of a desktop entry that lets `executable` use ScreenShot2. With `template`
    (a desktop entry's text, e.g. the package's), that entry with its main Exec= pointed at
    `executable`; it must carry the ScreenShot2 key itself."""
    if template is None:
        return ("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\n%s=%s\n"
                % (name, executable, RESTRICTED_KEY, SCREENSHOT_INTERFACE))
    head, sep, rest = template.partition("\n[Desktop Action")
    head, count = re.subn(r"(?m)^Exec=.*$", "Exec=" + executable, head)
    if count != 1:
        raise DesktopError("the desktop entry has %d Exec= lines in its main group" % count)
    return head + sep + rest


class KWinDesktop(Desktop):
    def __init__(self, width=1920, height=1080, screenshot_programs=None, entry_template=None,
                 compose="O2", max_seconds=480, scale=1):
        """`screenshot_programs`: {entry name: executable path} allowed to use ScreenShot2;
        `entry_template`: {entry name: desktop entry text} for entries made from a given one;
        `compose`: KWIN_COMPOSE, "O2" (OpenGL) or "Q" (QPainter: no ScreenShot2); `scale`:
        the output's scale (`width` x `height` stay its logical size, as KWin's virtual
        backend takes them: its pixels are that times the scale)."""
        super().__init__(width=width, height=height, wm=False, tray=False, cups=False,
                         session_bus=True, max_seconds=max_seconds)
        self.system_services = True  # the desktop portal and KDE's services
        self.screenshot_programs = dict(screenshot_programs or {})
        self.entry_template = dict(entry_template or {})
        self.compose = compose
        self.scale = scale
        self.kwin = None
        self.compositing = None  # "OpenGL" or "QPainter", once KWin is up
        self.opengl = False
        self.screenshot_offered = False  # whether KWin offers ScreenShot2 (maybe without pictures)
        self._script_number = 0
        self._script_lock = threading.Lock()

    # ----------------------------------------------------------------- lifecycle
    def _start(self):
        self.root = tempfile.mkdtemp(prefix="zol-e2e-kwin.")
        self.home = os.path.join(self.root, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.runtime_dir = os.path.join(self.root, "runtime")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.log_dir = os.path.join(self.root, "logs")
        for d in (self.home, self.documents, self.config_home, self.log_dir, self.data_home,
                  os.path.join(self.data_home, "applications"), os.path.join(self.home, ".cache")):
            os.makedirs(d, exist_ok=True)
        os.mkdir(self.runtime_dir, 0o700)
        os.chmod(self.runtime_dir, 0o700)

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "CUPS_", "WAYLAND_", "LC_", "KDE", "KWIN_"))
               and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "LANGUAGE")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=self.config_home, XDG_DATA_HOME=self.data_home,
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland", LANG="C.UTF-8")
        sanitizer_options(env, self.log_dir, wayland=True)
        self.env = env

        self._start_session_bus()
        self._install_entries()
        self._start_kwin()
        self.env.update(WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland")

    def _install_entries(self):
        folder = os.path.join(self.data_home, "applications")
        for name, executable in self.screenshot_programs.items():
            text = desktop_entry(name, executable, self.entry_template.get(name))
            with open(os.path.join(folder, name + ".desktop"), "w", encoding="utf-8") as f:
                f.write(text)
        # KWin looks the entries up in KDE's service cache, read when it starts.
        tool = sycoca_tool()
        r = subprocess.run([tool, "--noincremental"], env=self.env, capture_output=True, timeout=120)
        if r.returncode != 0:
            raise DesktopError(tool + " failed: " + r.stderr.decode("utf-8", "replace")[-2000:])

    def _start_kwin(self):
        # A copy without the file capability; KWin wants its own name.
        folder = os.path.join(self.root, "kwin")
        os.mkdir(folder)
        binary = os.path.join(folder, "kwin_wayland")
        shutil.copyfile(KWIN, binary)
        os.chmod(binary, 0o755)
        env = dict(self.env, KWIN_COMPOSE=self.compose)
        self.kwin = self.start([binary, "--virtual", "--width", str(self.width), "--height", str(self.height),
                                "--no-lockscreen", "--socket", SOCKET]
                               + (["--scale", str(self.scale)] if self.scale != 1 else []), stdin=False, env=env)
        socket_path = os.path.join(self.runtime_dir, SOCKET)

        def running():
            if not self.kwin.running():
                raise DesktopError("kwin_wayland ended: " + self.kwin.stderr_text()[-3000:])
            return True

        wait_for(lambda: running() and os.path.exists(socket_path), START_SECONDS,
                 "kwin_wayland's Wayland socket", interval=0.05)

        def support_information():
            running()
            # (gdbus prints the text as a quoted string, its line ends as \n)
            info = (self.bus_call("org.kde.KWin", "/KWin", "org.kde.KWin.supportInformation",
                                  check=False) or "").replace("\\n", "\n")
            return info if re.search(r"Compositing Type: *\w+", info) else None
        info = wait_for(support_information, START_SECONDS,
                        "KWin's support information to name its compositing", interval=0.05)
        self.compositing = re.search(r"Compositing Type: *(\w+)", info).group(1)
        # KWin composites with OpenGL where it can: Plasma 5 on the software renderer too,
        # Plasma 6 only on a GPU's render node (/dev/dri/renderD*), else with QPainter.
        self.opengl = self.compositing == "OpenGL"
        # ScreenShot2 comes with KWin's screenshot effect (Plasma 5, 6.3: loaded only with
        # OpenGL) or plugin (later Plasma: loaded always).
        loaded = set()
        for part in re.findall(r"(?s)Loaded (?:Effects|Plugins):\n-+\n(.*?)(?:\n\n|$)", info):
            loaded.update(part.split("\n"))
        self.screenshot_offered = "screenshot" in loaded
        if self.screenshot_offered:
            wait_for(lambda: running() and self.screenshot_version() is not None, START_SECONDS,
                     "KWin's ScreenShot2 on the bus (its screenshot %s is loaded)"
                     % ("effect" if self.opengl else "plugin"), interval=0.05)

    # ----------------------------------------------------------------- the bus
    def let_the_bus_start_portals(self, dialogs=False):
        """The desktop portal and its KDE backend, started by the bus, need the display.
        `dialogs`: the backend's dialogs (Qt Quick) drawn in software, as there is no GPU
        here, and readable over AT-SPI (d.a11y)."""
        extra = ["QT_QUICK_BACKEND=software", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"] if dialogs else []
        self.command(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                      "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"] + extra)

    def bus_call(self, dest, path, method, *args, timeout=10, check=True):
        """gdbus call on the private bus; its stdout text, or None when it fails and not `check`."""
        r = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                            "--method", method] + [str(a) for a in args],
                           env=self.env, capture_output=True, timeout=timeout + 5)
        if r.returncode != 0:
            if check:
                raise RuntimeError("%s failed: %s" % (method, r.stderr.decode("utf-8", "replace")))
            return None
        return r.stdout.decode("utf-8", "replace").strip()

    def has_bus_name(self, name):
        out = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", name)
        return out == "(true,)"

    def screenshot_version(self):
        """The Version of KWin's ScreenShot2, or None while it is not on the bus."""
        out = self.bus_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                            "org.freedesktop.DBus.Properties.Get", SCREENSHOT_INTERFACE, "Version",
                            check=False)
        m = re.search(r"uint32 (\d+)", out or "")
        return int(m.group(1)) if m else None

    # ----------------------------------------------------------------- windows
    def run_script(self, body, timeout=15):
        """Runs a KWin script whose `body` calls emit(text) for each line it reports; returns
        those lines. (KWin writes a script's print() to its stderr, where they are read.)"""
        with self._script_lock:
            self._script_number += 1
            tag = "zol-script-%d" % self._script_number
        path = os.path.join(self.root, tag + ".js")
        with open(path, "w", encoding="utf-8") as f:
            f.write("function emit(text) { print(%s + ' ' + text); }\n" % json.dumps(tag)
                    + SCRIPT_HELPERS
                    + "try {\n%s\n} catch (e) { print(%s + ' error ' + e); }\n"
                    "print(%s + ' end');\n" % (body, json.dumps(tag), json.dumps(tag)))
        self.bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript", path, tag)
        try:
            self.bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.start")
            marker = "js: " + tag + " "

            def finished():
                lines = [line[len(marker):] for line in self.kwin.stderr_text().splitlines()
                         if line.startswith(marker)]
                return lines if lines and lines[-1] == "end" else None
            lines = wait_for(finished, timeout, "KWin script %s" % tag, interval=0.05)[:-1]
            errors = [line for line in lines if line.startswith("error ")]
            if errors:
                raise RuntimeError("KWin script failed: " + errors[0])
            return lines
        finally:
            self.bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript", tag,
                          check=False)

    def windows(self):
        """[{"caption", "active", "minimized", "x", "y", "width", "height", "pid", "inside"}, ...]
        of the windows KWin manages: x, y, width, height are the frame (the window with its
        decoration's title bar and borders, without the shadow around it), "inside" the
        client's own surface ({"x", "y", "width", "height"}, KWin's buffer geometry)."""
        lines = self.run_script(
            "var list = managedWindows();\n"
            "for (var i = 0; i < list.length; ++i) { var w = list[i]; var g = w.frameGeometry;\n"
            "  var b = w.bufferGeometry;\n"
            "  emit(JSON.stringify({caption: w.caption, active: w.active, minimized: w.minimized,\n"
            "    x: g.x, y: g.y, width: g.width, height: g.height, pid: w.pid,\n"
            "    inside: {x: b.x, y: b.y, width: b.width, height: b.height}})); }")
        return [json.loads(line) for line in lines]

    def active_window(self):
        """The active window's entry of windows(), or None."""
        return next((w for w in self.windows() if w["active"]), None)

    def activate(self, caption):
        """Asks KWin to activate the window with this caption (first found)."""
        self.run_script(
            "var list = managedWindows();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption == %s) {\n"
            "  activateWindow(list[i]); break; }" % json.dumps(caption))

    def place(self, caption, x, y):
        """Moves the frame of the window with this caption to x, y (its size kept)."""
        self.run_script(
            "var list = managedWindows();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption == %s) { var g = list[i].frameGeometry;\n"
            "  list[i].frameGeometry = {x: %d, y: %d, width: g.width, height: g.height}; }"
            % (json.dumps(caption), x, y))

    def close_window(self, caption):
        """Asks KWin to close the windows with this caption, as their close button does."""
        self.run_script(
            "var list = managedWindows();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption == %s) list[i].closeWindow();"
            % json.dumps(caption))

    def set_minimized(self, caption, minimized):
        self.run_script(
            "var list = managedWindows();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption == %s) list[i].minimized = %s;"
            % (json.dumps(caption), "true" if minimized else "false"))
