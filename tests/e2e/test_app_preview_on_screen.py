"""The preview is on the screen, with the picture, for the pause the program makes for it: also
where the window manager is slow to show a new window (a compositing desktop draws it only
when it next composites the screen). Checked on openbox and on xfwm4 with its compositor, with
the window manager held (stopped) for a moment while the key is pressed: the capture is saved
only after screen grabs have shown the preview with its picture."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

SOLID_WINDOW = os.path.join(os.environ.get("ZOL_BUILD_DIR", "build"), "tests", "tools", "solid_window")
SCENE = (0x30, 0xC0, 0x50)
# The capture is inverted (sreverse): its colour is found nowhere on the screen but in the
# preview's picture.
PICTURE = tuple(255 - c for c in SCENE)
# How long the window manager is held: longer than the program's pause with the capture
# written after it, shorter than the program waits for its preview to reach the screen.
HOLD_SECONDS = 1.0


def share_of(picture, colour, step=7):
    """The share of the picture's pixels (every `step`-th in each direction) in `colour`."""
    points = [(x, y) for y in range(0, picture.height, step) for x in range(0, picture.width, step)]
    return sum(picture.pixel(x, y) == colour for x, y in points) / len(points)


class PreviewOnScreen(unittest.TestCase):
    def test_the_preview_is_seen_before_the_capture_is_saved(self):
        for wm in ("openbox", "xfwm4"):
            with self.subTest(wm=wm), Desktop(wm=wm, tray=True) as d:
                self.check(d)

    def check(self, d):
        scene = d.start([SOLID_WINDOW, "scene", "1800", "1000", "%02x%02x%02x" % SCENE], stdin=False)
        scene.wait_line("^shown$", 30)
        app = App(d, {"printfile": 1, "filekind": 1, "sreverse": 1, "sclip": 1})
        app.wait_ready()
        # Around the screen's centre, where the preview (413 x 440) is put.
        cx, cy = d.width // 2, d.height // 2
        region = (cx - 300, cy - 280, cx + 300, cy + 280)
        reader = d.screen_reader()
        self.addCleanup(reader.close)
        wait_for(lambda: share_of(reader.grab(region), SCENE) > 0.9, 30, "the scene on the screen")

        d.wm.signal(signal.SIGSTOP)
        try:
            d.key("Print")
            end = time.monotonic() + HOLD_SECONDS
            while time.monotonic() < end and not app.files():
                time.sleep(0.05)
        finally:
            d.wm.signal(signal.SIGCONT)

        # Grabs until the capture is saved; each counts only when the file was not there yet
        # as the grab began.
        seen_before_saved = False
        while True:
            saved = bool(app.files())
            shot = reader.grab(region)
            if saved:
                break
            if share_of(shot, PICTURE) > 0.15:
                seen_before_saved = True
            self.assertLess(time.monotonic() - end, 60, "no capture saved")
        self.assertTrue(seen_before_saved, "the capture was saved before the preview showed its picture")
        path = app.wait_file("bmp")
        self.assertGreater(os.path.getsize(path), d.width * d.height * 3)
        wait_for(lambda: not app.preview_shown(), 30, "the preview to go")
        app.proc.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
