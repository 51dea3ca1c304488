"""A private headless sway desktop for end-to-end tests (python3 standard library only).

    with SwayDesktop(config_lines=["bindsym Print exec ..."]) as d:
        d.start_program()                        # the program under test, as d.user
        d.command(["wtype", "-k", "Print"])      # keys through sway's virtual keyboard
        d.tree()                                 # swaymsg -t get_tree, parsed

sway refuses to run as root, so sway and every client of its session (the session bus,
the program, grim, wl-paste, wtype) run as an unprivileged uid (65534 by default, through
setpriv) with a private HOME and XDG_RUNTIME_DIR owned by it. Everything it starts runs in
a process group of its own and is ended when the `with` block is left, also on a failed
assertion, an exception, SIGTERM or the desktop's own deadline. Readiness is polled (the
Wayland socket, `swaymsg -t get_version`, the bus address), never waited out.

Headless sway: WLR_BACKENDS=headless, the pixman renderer, no input devices; one output
HEADLESS-1 at `width` x `height`, a solid background colour (swaybg) and whatever
`config_lines` add. `pointer=True` adds a mouse, which `d.pointer_to`, `d.click` and
`d.drag` drive, and a keyboard that stays, so that every key wtype sends reaches the focused
window (tests/tools/virtual_input); `cups=True` a private
cupsd with the cups-pdf printer "PDF" as on the X desktops (desktop.Desktop).
"""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile

from desktop import Desktop
from picture import Picture
from processes import DesktopError, Process, START_SECONDS, sanitizer_options, wait_for

NOBODY = 65534


class SwayDesktop(Desktop):
    def __init__(self, width=1920, height=1080, background="#3060a0", config_lines=(),
                 programs=None, more_outputs=(), uid=NOBODY, gid=NOBODY, max_seconds=300,
                 pointer=False, cups=False, xwayland=False, output_options=None):
        """`programs` {name: path}: executables copied to a folder the user may run them
        from (the build tree may be private to root); `d.programs[name]` is the copy, and
        `{name}` in `config_lines` stands for it. `more_outputs` [(width, height, x, y)]:
        outputs HEADLESS-2, ... beside the first one (HEADLESS-1 at 0,0); positions are
        logical (sway's). `output_options` {name: "scale 2"}: more of sway's output settings
        (scale, transform) for the outputs named. `xwayland`: the
        desktop offers X clients an X display (XWayland) and its programs get DISPLAY beside
        WAYLAND_DISPLAY, as in every everyday Wayland session."""
        self.width, self.height = width, height
        self.wanted_programs = dict(programs or {})
        self.more_outputs = list(more_outputs)
        self.output_options = dict(output_options or {})
        self.background = background
        self.config_lines = list(config_lines)
        self.uid, self.gid = uid, gid
        self.xwayland = xwayland
        self.max_seconds = max_seconds
        self._procs = []
        self._old_handlers = {}
        self._cups_pdf_conf = None
        self.want_pointer, self.want_cups = pointer, cups
        if pointer:
            self.wanted_programs["virtual_input"] = os.path.join(
                os.environ["ZOL_BUILD_DIR"], "tests", "tools", "virtual_input")

    # ----------------------------------------------------------------- lifecycle
    def _start(self):
        if os.geteuid() == 0:
            self.as_user = ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                            "--clear-groups", "--"]
        else:
            self.as_user = []  # already unprivileged: everything runs as ourselves
            self.uid, self.gid = os.getuid(), os.getgid()
        self.root = tempfile.mkdtemp(prefix="zol-sway.")
        os.chmod(self.root, 0o755)
        self.home = os.path.join(self.root, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.config_home = os.path.join(self.home, ".config")
        self.runtime_dir = os.path.join(self.root, "runtime")
        self.log_dir = os.path.join(self.root, "logs")
        for d in (self.home, self.documents, self.config_home, self.runtime_dir, self.log_dir,
                  os.path.join(self.home, ".local", "share"), os.path.join(self.home, ".cache")):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        os.chmod(self.log_dir, 0o777)  # sanitizer reports of the user's programs
        self.give_to_user(self.home, self.runtime_dir)
        bin_dir = os.path.join(self.root, "bin")
        os.mkdir(bin_dir, 0o755)
        self.programs = {}
        for name, path in self.wanted_programs.items():
            copy = os.path.join(bin_dir, os.path.basename(path))
            shutil.copy(path, copy)
            os.chmod(copy, 0o755)
            self.programs[name] = copy

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "WAYLAND_", "SWAY", "LC_", "WLR_"))
               and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "LANGUAGE", "I3SOCK")}
        env.update(HOME=self.home, USER="nobody", LOGNAME="nobody", XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=self.config_home,
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway", LANG="C.UTF-8",
                   WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS=str(1 + len(self.more_outputs)))
        sanitizer_options(env, self.log_dir, wayland=True, readable_copy_in=self.root)
        self.env = env

        self._start_session_bus()
        if self.want_cups:
            self._start_cups()
        self._start_sway()
        if self.want_pointer:
            # Absolute motion spans the whole output layout.
            self.layout_size = (max([self.width] + [x + w for w, h, x, y in self.more_outputs]),
                                max([self.height] + [y + h for w, h, x, y in self.more_outputs]))
            self.pointer = self.start([self.programs["virtual_input"]])
            self.pointer.wait_line(r"^ready$", START_SECONDS)

    def give_to_user(self, *paths):
        """Hands files and folders (recursively) to the desktop's user."""
        if os.geteuid() != 0:
            return
        for top in paths:
            os.chown(top, self.uid, self.gid)
            for base, dirs, files in os.walk(top):
                for n in dirs + files:
                    os.chown(os.path.join(base, n), self.uid, self.gid, follow_symlinks=False)

    # ----------------------------------------------------------------- parts
    def _start_session_bus(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdin=False)
        self.bus_address = bus.wait_line(r"^unix:\S+$", START_SECONDS).group(0)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def _start_sway(self):
        config = os.path.join(self.root, "sway.config")
        lines = ["output HEADLESS-1 resolution %dx%d position 0 0 bg %s solid_color %s"
                 % (self.width, self.height, self.background, self.output_options.get("HEADLESS-1", "")),
                 "focus_follows_mouse no",
                 "default_border normal 2"] + (["xwayland enable"] if self.xwayland else []) + [
                     "output HEADLESS-%d resolution %dx%d position %d %d bg %s solid_color %s"
                     % (i + 2, w, h, x, y, self.background, self.output_options.get("HEADLESS-%d" % (i + 2), ""))
                     for i, (w, h, x, y) in enumerate(self.more_outputs)] + [l.format(**self.programs) for l in self.config_lines]
        with open(config, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        # No direct scan-out: headless wlroots 0.15 (sway 1.7) hands a full-screen window's
        # buffer to an output without a drawn pointer as it is, and its screencopy (grim, the
        # tests' picture of the screen) then still reads the output's last composed frame,
        # not what the output shows. Sway 1.10 and later compose with wlroots' scene, which
        # knows no such flag and reads WLR_SCENE_DISABLE_DIRECT_SCANOUT instead (there
        # screencopy reads what is shown either way: the same for every release).
        version = re.search(r"(\d+)\.(\d+)", subprocess.run(["sway", "--version"], capture_output=True,
                                                           text=True, timeout=30).stdout)
        old_sway = version and (int(version.group(1)), int(version.group(2))) < (1, 10)
        self.sway = self.start(["sway"] + (["-D", "noscanout"] if old_sway else []) + ["--config", config],
                               stdin=False, env=dict(self.env, WLR_SCENE_DISABLE_DIRECT_SCANOUT="1"))

        def ready():
            if not self.sway.running():
                raise DesktopError("sway ended: " + self.sway.stderr_text()[-2000:])
            sockets = [p for p in glob.glob(os.path.join(self.runtime_dir, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
            if not sockets or not ipc:
                return None
            r = subprocess.run(self.as_user + ["swaymsg", "-s", ipc[0], "-t", "get_version"],
                               env=self.env, capture_output=True, timeout=10)
            return (os.path.basename(sockets[0]), ipc[0]) if r.returncode == 0 else None

        self.wayland_display, self.swaysock = wait_for(ready, START_SECONDS, "sway to answer")
        self.env.update(WAYLAND_DISPLAY=self.wayland_display, SWAYSOCK=self.swaysock)
        if self.xwayland:
            self.env["DISPLAY"] = self._xwayland_display()
        # The background is drawn by swaybg, a client of its own: wait until it is shown on
        # every output (in each output's own pixels: scaled or turned outputs have other
        # sizes than their modes). At a fractional scale the pixman renderer of wlroots 0.18
        # (sway 1.10) blends the background's buffer into a gradient: there, shown means
        # drawn (not black) and still.
        def background_shown():
            for name in self.output_names():
                shown = self.grim_picture(name)
                bottom_middle = shown.pixel(shown.width // 2, shown.height - 1)
                if bottom_middle == self.background_rgb():
                    continue
                fractional = re.search(r"\bscale +\d*\.\d*[1-9]", self.output_options.get(name, ""))
                if not fractional or bottom_middle == (0, 0, 0) or self.grim_picture(name).first_difference(shown):
                    return False
            return True
        wait_for(background_shown, START_SECONDS, "the background colour on every output")

    def _xwayland_display(self):
        """The X display sway offers its X clients: sway puts it in the environment of what
        it starts (XWayland itself starts at the first X client)."""
        found = os.path.join(self.runtime_dir, "xwayland-display")
        self.swaymsg("exec", "printf %%s \"$DISPLAY\" > %s.part && mv %s.part %s" % (found, found, found))

        def known():
            if not os.path.exists(found):
                return None
            with open(found, encoding="utf-8") as f:
                return f.read().strip() or None
        display = wait_for(known, START_SECONDS, "sway to tell its X display (xwayland enable)")
        if not display.startswith(":"):
            raise DesktopError("sway offers no X display: DISPLAY=%r" % display)
        return display

    # ----------------------------------------------------------------- programs
    def start(self, args, stdin=True, env=None):
        """Starts a program as the desktop's user (its own process group; ended on close)."""
        p = Process(self.as_user + list(args), env=env or self.env, cwd=self.home,
                    log_dir=self.log_dir, stdin=stdin)
        self._procs.append(p)
        return p

    def start_program(self, *args, env=None):
        """Starts the program under test ($ZOL_BINARY); `env` adds to or overrides the
        desktop's environment (a value None removes the variable)."""
        full = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
            else:
                full[k] = v
        return self.start([os.environ["ZOL_BINARY"]] + list(args), env=full)

    def command(self, args, timeout=30, check=True, input=None):
        """Runs a short command as the desktop's user; returns its stdout (bytes)."""
        r = subprocess.run(self.as_user + list(args), env=self.env, capture_output=True,
                           timeout=timeout, input=input, cwd=self.home)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                        r.stderr.decode("utf-8", "replace")))
        return r.stdout

    def swaymsg(self, *args):
        return self.command(["swaymsg", "-s", self.swaysock] + list(args))

    def tree(self):
        return json.loads(self.command(["swaymsg", "-s", self.swaysock, "-r", "-t", "get_tree"]))

    def bus_has(self, name):
        out = self.command(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:" + name], check=False)
        return b"boolean true" in out

    # ----------------------------------------------------------------- pointer
    # (pointer=True: the virtual mouse's own motion and button; each returns once sway has
    # taken it)
    def _pointer(self, command):
        start = len(self.pointer.lines)
        self.pointer.send(command)
        self.pointer.wait_line(r"^(ok|error.*)$", START_SECONDS, start)
        if self.pointer.lines[-1] != "ok":
            raise DesktopError("virtual mouse: %s: %s" % (command, self.pointer.lines[-1]))

    def pointer_to(self, x, y):
        self._pointer("move %d %d %d %d" % (x, y, self.layout_size[0], self.layout_size[1]))

    def pointer_button(self, pressed):
        self._pointer("press" if pressed else "release")

    def click(self, x, y):
        self.pointer_to(x, y)
        self.pointer_button(True)
        self.pointer_button(False)

    def drag(self, start, end, steps=6, before_release=None):
        """Presses the left button at `start`, moves to `end` in `steps` and releases there
        (after `before_release()`, when given)."""
        self.pointer_to(*start)
        self.pointer_button(True)
        for i in range(1, steps + 1):
            self.pointer_to(start[0] + (end[0] - start[0]) * i // steps,
                            start[1] + (end[1] - start[1]) * i // steps)
        if before_release:
            before_release()
        self.pointer_button(False)

    # ----------------------------------------------------------------- pictures
    def background_rgb(self):
        c = self.background.lstrip("#")
        return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))

    def output_names(self):
        return ["HEADLESS-%d" % (i + 1) for i in range(1 + len(self.more_outputs))]

    def grim_picture(self, output=None):
        """The screen as grim sees it, or one output in its own pixels, as a Picture."""
        return Picture.from_ppm(self.command(["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]))

    def pixel(self, x, y):
        return self.grim_picture().pixel(x, y)


def windows(tree):
    """Every window node (views) of a sway tree."""
    found = []

    def walk(node):
        if node.get("type") in ("con", "floating_con") and (node.get("pid") or node.get("app_id")):
            found.append(node)
        for key in ("nodes", "floating_nodes"):
            for child in node.get(key, []):
                walk(child)
    walk(tree)
    return found


def content_origin(node):
    """Where a window's own surface starts on the screen. sway's rect of a floating window
    holds its title bar and borders; window_rect gives the side border as x and leaves the
    title bar out (y 0), so the surface ends one border width above the rect's bottom."""
    r, w = node["rect"], node["window_rect"]
    return r["x"] + w["x"], r["y"] + r["height"] - w["height"] - w["x"]
