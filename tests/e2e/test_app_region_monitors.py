"""The region capture on an X11 desktop of two RandR monitors (Xorg's dummy driver): a
1920x1080 monitor at 0,0 and a 1280x1024 one beside it at 1920,0, the screen 3200x1080. One
overlay window covers each monitor; a drag across both is the same rectangle of an independent
picture of the screen; where it reaches below the shorter monitor, on no monitor, the file is
white there; a click beside every window selects the monitor under it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from test_app_region import OVERLAY_TITLE, REGION_OPTION  # noqa: E402
from zol_app import close_shared_app, open_shared_app  # noqa: E402

MONITORS = [(1920, 1080, 0, 0), (1280, 1024, 1920, 0)]
WHITE = b"\xff\xff\xff"


def on_monitors_only(picture, rect):
    """`rect` of `picture`, white where it is on no monitor."""
    left, top, right, bottom = rect
    cut = picture.crop(*rect)
    rows = []
    for y in range(top, bottom):
        row = bytearray(cut.data[(y - top) * cut.width * 3:(y - top + 1) * cut.width * 3])
        for x in range(left, right):
            if not any(mx <= x < mx + w and my <= y < my + h for (w, h, mx, my) in MONITORS):
                row[(x - left) * 3:(x - left + 1) * 3] = WHITE
        rows.append(bytes(row))
    return Picture(cut.width, cut.height, b"".join(rows))


class RegionOnTwoMonitors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # BMP files: the pixels exactly.
        open_shared_app(cls, {"printfile": 1, "filekind": 1, "sclip": 0}, tray=True, session_bus=True,
                        width=3200, height=1080, monitors=MONITORS)
        cls.d.command(["xsetroot", "-solid", "#608040"])  # (darkened, black would stay black)
        cls.window_proc, cls.window = cls.d.open_message_window("Zol region test", "320x160+2400+300")

    @classmethod
    def tearDownClass(cls):
        cls.window_proc.stop()
        close_shared_app(cls)

    def setUp(self):
        self.app.clear_files()
        self.d.mouse_move(60, 60)
        self.reference = self.d.settled_screenshot()

    def start_region(self):
        """Asks for a region capture; returns once an overlay window covers each monitor and
        the overlay is drawn on both."""
        self.d.command([os.environ["ZOL_BINARY"], REGION_OPTION])

        def covering():
            frames = sorted(self.d.frame_of(w) for w in self.d.windows_named(OVERLAY_TITLE))
            return frames == sorted((x, y, x + w, y + h) for (w, h, x, y) in MONITORS)
        wait_for(covering, 20, "one overlay window on each monitor")
        spots = [(100, 900, 102, 902), (2000, 900, 2002, 902)]
        wait_for(lambda: all(self.d.screenshot(s).data != self.reference.crop(*s).data for s in spots), 20,
                 "the overlay drawn on both monitors")

    def drag(self, press, release):
        self.start_region()
        self.d.mouse_move(*press)
        self.d.mouse_down()
        self.d.mouse_move(*release)
        self.d.mouse_up()

    def assert_file_is(self, want):
        path = self.app.wait_file("bmp")
        wait_for(lambda: not self.d.windows_named(OVERLAY_TITLE), 20, "the overlay gone")
        got = Picture.load_bmp(path)
        self.assertEqual((got.width, got.height), (want.width, want.height))
        self.assertIsNone(got.first_difference(want))

    def test_a_drag_across_the_monitors_and_below_the_shorter_one(self):
        for press, release in (((1700, 200), (2600, 500)), ((1850, 990), (2100, 1070))):
            with self.subTest(press=press, release=release):
                self.app.clear_files()
                self.drag(press, release)
                self.assert_file_is(on_monitors_only(self.reference, press + release))

    def test_a_click_beside_every_window_selects_the_monitor_under_it(self):
        self.start_region()
        self.d.click(2200, 800)
        self.assert_file_is(self.reference.crop(1920, 0, 3200, 1024))


if __name__ == "__main__":
    unittest.main()
