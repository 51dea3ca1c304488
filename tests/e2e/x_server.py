"""The desktop's X server: Xvfb on a display it picks itself (Xorg's dummy driver where the
desktop has several monitors), and what the tests ask it directly (root window properties, selection owners) over a small X protocol client."""

import os
import re
import select
import socket
import struct
import subprocess
import time

from processes import DesktopError, START_SECONDS, _Adopted, wait_for


# Xorg with the dummy driver, for desktops of several monitors (Xvfb has one and lets no
# virtual monitors be set): a framebuffer as large as the screen, the monitors set by RandR.
DUMMY_CONF = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam %(kb)d
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual %(width)d %(height)d
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
"""


class XServer:
    """Xvfb for a Desktop (its display in `display` and in the desktop's DISPLAY); with
    `monitors` ([(width, height, x, y), ...]), Xorg's dummy driver with those RandR monitors
    on a screen of `width` x `height`."""

    def _start_xvfb(self):
        if self.monitors:
            conf = os.path.join(self.root, "xorg-dummy.conf")
            with open(conf, "w") as f:
                f.write(DUMMY_CONF % {"width": self.width, "height": self.height,
                                      "kb": self.width * self.height * 4 // 1024 + 4096})
            command = ["Xorg", "-config", conf, "-logfile", os.path.join(self.log_dir, "Xorg.log"),
                       "-novtswitch", "-sharevts"]
        else:
            command = ["Xvfb", "-screen", "0", "%dx%dx%d" % (self.width, self.height, self.depth)]
        read_fd, write_fd = os.pipe()
        try:
            # The server picks a free display itself and writes its number into the pipe.
            # Without -noreset it starts afresh whenever its last client leaves (after the
            # first xdpyinfo, before openbox connects), and closes connections made meanwhile.
            err = open(os.path.join(self.log_dir, "Xvfb.stderr"), "wb")
            popen = subprocess.Popen(
                command + ["-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset"],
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
        wait_for(lambda: self._quiet(["xdpyinfo"]) == 0, START_SECONDS, "the X server on " + self.display)
        if self.monitors:
            self._set_monitors()
        # No auto-repeat: on a loaded machine xdotool's release may come later than the
        # repeat delay, and one "press" would reach the programs as several.
        self.set_autorepeat(False)

    def _set_monitors(self):
        """The screen at the desktop's size, the dummy's own output's monitor replaced by ours."""
        self._quiet(["xrandr", "--output", "DUMMY0", "--off"])
        subprocess.run(["xrandr", "--fb", "%dx%d" % (self.width, self.height)], env=self.env, check=True,
                       capture_output=True, timeout=20)
        for i, (w, h, x, y) in enumerate(self.monitors):
            # (millimetres at about 96 dpi)
            subprocess.run(["xrandr", "--setmonitor", "zol-%d" % i,
                            "%d/%dx%d/%d+%d+%d" % (w, w * 254 // 960, h, h * 254 // 960, x, y), "none"],
                           env=self.env, check=True, capture_output=True, timeout=20)
        wanted = [(w, h, x, y) for (w, h, x, y) in self.monitors]
        wait_for(lambda: self.listed_monitors() == wanted, START_SECONDS, "the monitors %r" % wanted)

    def listed_monitors(self):
        """[(width, height, x, y), ...] of the RandR monitors, as xrandr lists them."""
        out = subprocess.run(["xrandr", "--listmonitors"], env=self.env, capture_output=True, text=True,
                             timeout=20).stdout
        return [tuple(int(v) for v in m) for m in
                re.findall(r"^\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", out, re.M)]

    def root_property(self, name):
        """xprop's text of a root window property, or "" when it is not set."""
        r = subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True, timeout=10)
        text = r.stdout.decode("utf-8", "replace")
        return "" if r.returncode != 0 or "not found" in text or "no such atom" in text else text

    def selection_owner(self, selection):
        """The window owning an X selection (0 when none), asked over the X protocol."""
        return _XConnection(self.display).selection_owner(selection)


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
