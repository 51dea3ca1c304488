"""Pictures from the desktop's X server: screenshots, the clipboard, and a fast screen
reader over an X connection of its own."""

import struct
import subprocess
import time

from picture import Picture
from processes import wait_for
from x_server import _XConnection


class XPictures:
    """The screen and the clipboard of a Desktop as pictures."""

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
