"""The desktop's window manager (openbox, or xfwm4 with its compositor) and the X windows
on the desktop: their names, geometry, frames and the active one."""

import os
import re
import subprocess

from processes import START_SECONDS, wait_for

OPENBOX_RC = "/etc/xdg/openbox/rc.xml"



class WindowManager:
    """The window manager of a Desktop and questions about its windows."""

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

    def windows_named(self, pattern):
        """Ids of mapped windows whose title matches the regular expression."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           env=self.env, capture_output=True, timeout=10)
        return [int(w) for w in r.stdout.split()]

    def wait_window(self, pattern, timeout=10):
        """The id of the first mapped window whose title matches, once there is one."""
        return wait_for(lambda: self.windows_named(pattern), timeout,
                        "a window named %r" % pattern)[0]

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
