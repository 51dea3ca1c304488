"""A private headless GNOME Shell desktop for end-to-end tests and benchmarks.

    with GnomeDesktop() as d:                     # gnome-shell, its buses, the portals
        d.set_screenshot_permission("yes")        # what the user answered before
        uri = d.portal_screenshot()               # a bare portal call of our own
        prog = d.start_program()                  # $ZOL_BINARY as a Wayland client

It builds on desktop.Desktop (process groups, deadline, private HOME and XDG folders,
sanitizer reports, teardown on every path) and brings up instead of an X server:
- a private D-Bus "system" bus (gnome-shell needs one; any dbus-daemon serves);
- a private session bus that activates services only from the folders given (`portal=False`
  leaves xdg-desktop-portal out: a desktop without the Screenshot portal);
- `gnome-shell --headless --virtual-monitor WxH --wayland --no-x11` on a Wayland socket
  of its own name, ready once org.gnome.Shell is on the session bus and the socket exists;
- XDG_CURRENT_DESKTOP=GNOME and XDG_SESSION_TYPE=wayland for every program, so that
  xdg-desktop-portal (activated on first use) takes the GNOME backend.

D-Bus calls of the tests go through Gio (python3-gi): independent of the program under test.
"""

import os
import re
import select
import socket
import subprocess
import sys
import time

from a11y import connect, ensure_gi, gio  # noqa: F401 (ensure_gi: for the scripts on this desktop)
from desktop import Desktop
from processes import DesktopError, sanitizer_options, wait_for, START_SECONDS

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
PERMISSION_STORE = "org.freedesktop.impl.portal.PermissionStore"
PERMISSION_STORE_PATH = "/org/freedesktop/impl/portal/PermissionStore"
SYSTEM_SERVICE_DIR = "/usr/share/dbus-1/services"
# The portal services a desktop without the Screenshot portal must not offer.
PORTAL_SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gnome",
                   "org.freedesktop.impl.portal.desktop.gtk")


def _selection_outcome(copier):
    """How far a wl-copy started with WAYLAND_DEBUG=client has got, read off its protocol
    log: None while it waits for the keyboard focus or for mutter's answer to its
    set_selection; "taken" once mutter offers the new selection back to it (it still has
    the focus, so the selection is its own); otherwise what went wrong."""
    log = copier.stderr_text()
    # (Debian 13's libwayland writes objects as wl_data_device#3, Debian 12's as wl_data_device@3.)
    asked = log.find(".set_selection(")
    if asked < 0:
        return None if copier.running() else "wl-copy ended before it had the keyboard focus"
    answer = log[asked:]
    if re.search(r"wl_data_source[@#]\d+\.cancelled\(", answer):
        return "mutter cancelled wl-copy's selection (its window lost the focus first)"
    if re.search(r"wl_data_device[@#]\d+\.selection\(wl_data_offer[@#]", answer):
        return "taken"
    return None if copier.running() else "wl-copy ended before mutter answered"


def program_entry(template, binary):
    """The program's desktop entry (the text `template`) running `binary`, for `entries`."""
    return {"jp.zol.ScreenShot.desktop": re.sub(r"^Exec=\S+", "Exec=" + binary, template, count=1, flags=re.M)}


class GnomeDesktop(Desktop):
    def __init__(self, width=1920, height=1080, portal=True, max_seconds=480, entries=None, dconf=False,
                 more_monitors=()):
        """`more_monitors`: (width, height) of further virtual monitors, beside the first.
        `entries`: {file name: text} of desktop entries installed for the user before the
        shell starts, as a package installs its entry long before (the shell and the portal
        read the installed entries once). `dconf`: the settings live in dconf, as on a user's
        desktop, where a change made by one program reaches the shell; else each program has
        its own settings in memory."""
        super().__init__(width=width, height=height, wm=False, tray=False,
                         session_bus=False, max_seconds=max_seconds)
        self.want_portal = portal
        self.entries = dict(entries or {})
        self.dconf = dconf
        self.more_monitors = list(more_monitors)
        self._bus = None

    # ----------------------------------------------------------------- parts
    START_TRIES = 5

    def _start(self):
        """The whole desktop, made anew (buses, shell, folders) when a started shell stops
        short of a usable session: it never lets a window have the keyboard focus, or never
        answers the request for a virtual keyboard (both seen now and then on a loaded
        machine, where the next shell comes up right). The shell's last output is shown
        for each try given up. Any other failure, and the desktop's deadline, end the
        start at once."""
        for attempt in range(1, self.START_TRIES + 1):
            try:
                self._start_once()
                return
            except TimeoutError as e:
                if attempt == self.START_TRIES or "deadline" in str(e):
                    raise
                shell = getattr(self, "shell", None)
                sys.stderr.write("gnome-shell came up short (%s); starting it anew. It said:\n%s\n"
                                 % (e, shell.stderr_text()[-3000:] if shell else ""))
                for p in reversed(self._procs):
                    p.stop()
                self._procs = []
                self._bus = None
                self.close_a11y()
                self._keyboard_session = None
                left = self.end_strays()
                left += self.remove_root()
                if left:
                    sys.stderr.write("the try given up left behind: %s\n" % "; ".join(left))

    def _start_once(self):
        self.root = __import__("tempfile").mkdtemp(prefix="zol-gnome.")
        self.home = os.path.join(self.root, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.runtime_dir = os.path.join(self.root, "runtime")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.log_dir = os.path.join(self.root, "logs")
        for d in (self.home, self.documents, self.config_home, self.log_dir, self.data_home,
                  os.path.join(self.home, ".cache")):
            os.makedirs(d, exist_ok=True)
        os.mkdir(self.runtime_dir, 0o700)
        os.chmod(self.runtime_dir, 0o700)
        if self.entries:
            os.makedirs(os.path.join(self.data_home, "applications"))
            for name, text in self.entries.items():
                with open(os.path.join(self.data_home, "applications", name), "w", encoding="utf-8") as f:
                    f.write(text)
        self.wayland_display = "wayland-zol-%d" % os.getpid()

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "CUPS_", "WAYLAND_", "LC_", "GNOME_",
                                    "GDK_", "GTK_"))
               and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "LANGUAGE")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime_dir,
                   XDG_CONFIG_HOME=self.config_home, XDG_DATA_HOME=self.data_home,
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                   XDG_SESSION_DESKTOP="gnome", WAYLAND_DISPLAY=self.wayland_display,
                   GSETTINGS_BACKEND="dconf" if self.dconf else "memory", NO_AT_BRIDGE="1", LANG="C.UTF-8")
        sanitizer_options(env, self.log_dir, wayland=True)
        self.env = env

        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._start_bus("system", [])
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address = self._start_bus(
            "session", self._service_dirs())
        self._start_shell()

    def _service_dirs(self):
        """The session bus's activatable services: the system's, less the portal's when
        this desktop has none (copied into a folder of its own)."""
        if self.want_portal:
            return [SYSTEM_SERVICE_DIR]
        folder = os.path.join(self.root, "services")
        os.mkdir(folder)
        for name in os.listdir(SYSTEM_SERVICE_DIR):
            if name.endswith(".service") and name[:-len(".service")] not in PORTAL_SERVICES:
                with open(os.path.join(SYSTEM_SERVICE_DIR, name), "rb") as src, \
                        open(os.path.join(folder, name), "wb") as dst:
                    dst.write(src.read())
        return [folder]

    def _start_bus(self, name, service_dirs):
        """A dbus-daemon with a configuration of our own; returns its address once it
        listens. Activated services inherit this desktop's environment."""
        conf = os.path.join(self.root, name + "-bus.conf")
        with open(conf, "w") as f:
            f.write("\n".join(
                ['<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"',
                 ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">',
                 "<busconfig>", "  <type>session</type>", "  <keep_umask/>",
                 "  <listen>unix:dir=%s</listen>" % self.runtime_dir,
                 "  <auth>EXTERNAL</auth>"]
                + ["  <servicedir>%s</servicedir>" % d for d in service_dirs]
                + ['  <policy context="default">', '    <allow send_destination="*" eavesdrop="true"/>',
                   '    <allow eavesdrop="true"/>', '    <allow own="*"/>', "  </policy>",
                   "</busconfig>", ""]))
        bus = self.start(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"],
                         stdin=False)
        return bus.wait_line(r"^unix:\S+$", START_SECONDS).group(0)

    def _start_shell(self):
        """gnome-shell, ready once it says so the way it tells systemd (READY=1 on
        $NOTIFY_SOCKET, sent when its start-up is complete)."""
        notify_path = os.path.join(self.runtime_dir, "shell-notify")
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        try:
            notify.bind(notify_path)
            env = dict(self.env, NOTIFY_SOCKET=notify_path)
            args = ["gnome-shell", "--headless", "--wayland", "--no-x11",
                    "--wayland-display", self.wayland_display,
                    "--virtual-monitor", "%dx%d" % (self.width, self.height)]
            for w, h in self.more_monitors:
                args += ["--virtual-monitor", "%dx%d" % (w, h)]
            self.shell = self.start(args, stdin=False, env=env)
            said = []

            def ready():
                if not self.shell.running():
                    raise DesktopError("gnome-shell ended: " + self.shell.stderr_text()[-3000:])
                if select.select([notify], [], [], 0.05)[0]:
                    said.append(notify.recv(4096))
                return any(b"READY=1" in m.split(b"\n") for m in said)
            wait_for(ready, START_SECONDS * 2, "gnome-shell to complete its start", interval=0)
        finally:
            notify.close()
        self._settle_shell()

    def _settle_shell(self):
        """Brings the shell to where a new window gets the keyboard focus, as on a desktop
        a user has logged in to. A headless seat has no keyboard at all (clients see none,
        and no window can be focused) until a virtual one of mutter's remote-desktop service
        has sent a key: a Shift press and release. And the shell opens its overview at the
        end of its start (no window gets the focus while it is up): it is closed whenever
        it is seen. Settled once a text put on the clipboard reads back (copy_text)."""
        _, GLib = gio()
        remote = "org.gnome.Mutter.RemoteDesktop"
        wait_for(lambda: self.name_has_owner(remote), START_SECONDS, "mutter's remote desktop",
                 interval=0.05)

        def create_session():
            # (Once in a while, on a loaded machine, the shell's first answer never came.)
            try:
                return self.call(remote, "/org/gnome/Mutter/RemoteDesktop", remote,
                                 "CreateSession", None, "(o)", timeout=5)[0]
            except GLib.Error as e:
                if "Timeout" not in str(e):
                    raise
                return None
        session = wait_for(create_session, START_SECONDS, "a remote-desktop session", interval=0)
        self.call(remote, session, remote + ".Session", "Start")
        self._keyboard_session = session
        self.poke_keyboard()

        self.copy_text("zol-focus-probe", START_SECONDS * 2)

    def poke_keyboard(self):
        """A Shift press and release on the virtual keyboard (see _settle_shell). Sent again
        before each focus probe: a press made while the shell was still setting the seat up
        can be lost, and then no window ever gets the focus."""
        session = getattr(self, "_keyboard_session", None)
        if not session:
            return
        _, GLib = gio()
        remote = "org.gnome.Mutter.RemoteDesktop"
        try:
            for pressed in (True, False):
                self.call(remote, session, remote + ".Session", "NotifyKeyboardKeycode",
                          GLib.Variant("(ub)", (42, pressed)), timeout=5)  # KEY_LEFTSHIFT
        except GLib.Error:
            pass  # the next probe pokes again

    # Linux input key codes (input-event-codes.h) for press_key.
    KEY_ESC, KEY_1, KEY_TAB, KEY_ENTER, KEY_LEFTCTRL, KEY_C, KEY_LEFTALT, KEY_SYSRQ = 1, 2, 15, 28, 29, 46, 56, 99

    def press_key(self, *codes):
        """Keys pressed in order and released in reverse on the virtual keyboard (see
        _settle_shell): one key, or modifiers and then a key."""
        _, GLib = gio()
        remote = "org.gnome.Mutter.RemoteDesktop"
        for code, pressed in [(c, True) for c in codes] + [(c, False) for c in reversed(codes)]:
            self.call(remote, self._keyboard_session, remote + ".Session", "NotifyKeyboardKeycode",
                      GLib.Variant("(ub)", (code, pressed)), timeout=5)

    def shell_version(self):
        """GNOME Shell's major version (43 on Debian 12, 48 on Debian 13, ...)."""
        out = subprocess.run(["gnome-shell", "--version"], capture_output=True, timeout=30,
                             env=self.env).stdout.decode("utf-8", "replace")
        m = re.search(r"(\d+)\.", out)
        if not m:
            raise DesktopError("gnome-shell --version said %r" % out)
        return int(m.group(1))

    def close_overview(self):
        """Closes the shell's overview when it is up; whether it was."""
        _, GLib = gio()
        props = "org.freedesktop.DBus.Properties"
        if not self.call("org.gnome.Shell", "/org/gnome/Shell", props, "Get",
                         GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")), "(v)")[0]:
            return False
        self.call("org.gnome.Shell", "/org/gnome/Shell", props, "Set",
                  GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))
        return True

    def copy_text(self, text, timeout=30):
        """Puts `text` on the clipboard as another program does (wl-copy) and waits until
        mutter holds it and wl-paste reads it back. Returns the wl-copy process, which serves
        the text until another selection replaces it.

        mutter takes a selection only from the client that has the keyboard focus when it
        handles the request (it cancels any other), and wl-copy and wl-paste each get the
        focus by mapping a window of their own. A wl-paste whose window maps before mutter
        has handled wl-copy's request takes the focus away first, and the text is never
        copied: on a machine whose cores run both programs at once that happens on nearly
        every try. So wl-copy reports its side of the protocol (WAYLAND_DEBUG) and wl-paste
        runs only once mutter has answered: the selection offered back to wl-copy (taken)
        or the source cancelled (made anew). A new window gets no focus while the overview
        is up (the shell may open it at the end of its start) or before the virtual keyboard
        has sent a key: a try whose window gets no focus within a few seconds is ended and
        made anew, the overview closed and the keyboard poked first. When the time is up the
        error says which step never happened."""
        last = ["wl-copy never started"]

        def copied():
            if self.close_overview():
                last[0] = "the overview was open"
                return None
            self.poke_keyboard()
            copier = self.start(["wl-copy", "--foreground", "--", text], stdin=False,
                                env=dict(self.env, WAYLAND_DEBUG="client"))

            def answered():
                if self.close_overview():
                    return "the overview opened before wl-copy's window had the focus"
                return _selection_outcome(copier)
            try:
                outcome = wait_for(answered, 5, "mutter's answer", interval=0.05)
            except TimeoutError:
                outcome = "wl-copy's window never got the keyboard focus"
            if outcome == "taken":
                if self.wl_paste("text/plain", timeout=5) == text.encode():
                    return copier
                outcome = "mutter took wl-copy's selection, but wl-paste did not read it back"
            last[0] = outcome
            copier.stop()
            return None
        try:
            return wait_for(copied, timeout, "%r on the clipboard" % text, interval=0)
        except TimeoutError as e:
            raise TimeoutError("%s; the last try: %s" % (e, last[0]))

    # ----------------------------------------------------------------- D-Bus
    def bus(self):
        """Our own Gio connection to the desktop's session bus."""
        if self._bus is None:
            self._bus = connect(self.bus_address)
        return self._bus

    def call(self, dest, path, interface, method, args=None, reply=None, timeout=30):
        """A method call on the session bus; the reply unpacked into Python values."""
        Gio, GLib = gio()
        r = self.bus().call_sync(dest, path, interface, method, args,
                                 GLib.VariantType(reply) if reply else None,
                                 Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        return r.unpack() if r is not None else None

    def name_has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", gio()[1].Variant("(s)", (name,)), "(b)")[0]

    def set_screenshot_permission(self, answer, app_id=""):
        """Stores the user's answer for the program of `app_id` ("": every unsandboxed
        program the portal knows no id of): "yes", "no", or None (no answer stored: the
        desktop asks)."""
        _, GLib = gio()
        if answer is None:
            try:
                self.call(PERMISSION_STORE, PERMISSION_STORE_PATH, PERMISSION_STORE,
                          "DeletePermission", GLib.Variant("(sss)", ("screenshot", "screenshot", app_id)))
            except GLib.Error as e:
                if "NotFound" not in str(e):
                    raise
            return
        self.call(PERMISSION_STORE, PERMISSION_STORE_PATH, PERMISSION_STORE, "SetPermission",
                  GLib.Variant("(sbssas)", ("screenshot", True, "screenshot", app_id, [answer])))

    def has_host_registry(self):
        """Whether the portal lets a program outside a sandbox name itself (xdg-desktop-portal
        1.19 and later)."""
        _, GLib = gio()
        try:
            self.call(PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", ("org.freedesktop.host.portal.Registry", "version")), "(v)")
            return True
        except GLib.Error:
            return False

    def portal_screenshot(self, interactive=False, timeout=30):
        """A bare Screenshot portal call of our own: (response code, results dict). Listens
        on the request's path before asking, as every portal client must."""
        Gio, GLib = gio()
        bus = self.bus()
        token = "zoltest%d" % int(time.monotonic() * 1e6)
        sender = bus.get_unique_name()[1:].replace(".", "_")
        path = "%s/request/%s/%s" % (PORTAL_PATH, sender, token)
        answer = []
        loop = GLib.MainLoop()

        def on_response(_conn, _sender, _path, _iface, _signal, params):
            answer.append(params.unpack())
            loop.quit()
        sub = bus.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response", path,
                                   None, Gio.DBusSignalFlags.NONE,
                                   on_response)
        try:
            options = {"handle_token": GLib.Variant("s", token),
                       "interactive": GLib.Variant("b", interactive)}
            handle = self.call(PORTAL, PORTAL_PATH, "org.freedesktop.portal.Screenshot",
                               "Screenshot", GLib.Variant("(sa{sv})", ("", options)), "(o)")[0]
            if handle != path:
                raise DesktopError("portal answered on %s, not %s" % (handle, path))
            timer = GLib.timeout_add(int(timeout * 1000), loop.quit)
            loop.run()
            if not answer:
                raise TimeoutError("no Screenshot portal response in %.0f s" % timeout)
            GLib.source_remove(timer)
            return answer[0]
        finally:
            bus.signal_unsubscribe(sub)

    def screenshot_files(self):
        """The pictures GNOME's screenshot portal leaves in the home folder or Pictures."""
        found = []
        for folder in (self.home, os.path.join(self.home, "Pictures")):
            try:
                found += [os.path.join(folder, n) for n in os.listdir(folder)
                          if n.startswith("Screenshot") and n.endswith(".png")]
            except FileNotFoundError:
                pass
        return sorted(found)

    def close(self):
        if self._bus is not None:
            try:
                self._bus.close_sync(None)
            except Exception:
                pass
            self._bus = None
        super().close()

    def wl_paste(self, mime="image/png", timeout=10):
        """The clipboard's contents in `mime` as read by wl-paste (None when empty, or when
        wl-paste's window got no focus within `timeout` seconds)."""
        try:
            r = subprocess.run(["wl-paste", "--no-newline", "-t", mime], env=self.env,
                               capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout if r.returncode == 0 else None
