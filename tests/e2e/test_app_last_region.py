"""前回の範囲で取り込む on X11: a region capture keeps its rectangle in the settings file, and
--capture-last-region takes that rectangle again without the overlay, its file the same
rectangle of an independent picture of the screen taken then. With nothing kept, garbage in the
settings file, or a rectangle that no longer lies on the screen, the overlay is shown instead.

Xvfb offers no other screen size or monitor layout at run time (no RandR modes beyond its own,
no virtual monitors), so a layout the rectangle no longer fits is a kept rectangle that runs
past the screen's edge, as one kept on a larger layout does."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from test_app_region import COUNTDOWN_TITLE, OVERLAY_TITLE  # noqa: E402
from zol_app import close_shared_app, open_shared_app, read_ini_pairs, write_ini  # noqa: E402

LAST_REGION_OPTION = "--capture-last-region"
# BMP files: the pixels exactly; the clipboard is used (sclip 0).
SETTINGS = {"printfile": 1, "filekind": 1, "sclip": 0}
REGION_KEYS = ("regionleft", "regiontop", "regionwidth", "regionheight")


class LastRegion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The step log tells whether the job asked the overlay (region-picked) or repeated.
        env = {}

        def prepare(d):
            env["ZOL_STEP_LOG"] = cls.steps = os.path.join(d.root, "last-region-steps.log")

        open_shared_app(cls, SETTINGS, prepare=prepare, app_env=env, tray=True, session_bus=True)
        cls.window_proc, cls.window = cls.d.open_message_window("Zol last region test",
                                                                "320x160+1100+600")

    @classmethod
    def tearDownClass(cls):
        cls.window_proc.stop()
        close_shared_app(cls)

    def setUp(self):
        self.app.clear_files()
        self.d.mouse_move(60, 60)
        self.reference = self.d.settled_screenshot()

    def marks(self, step):
        if not os.path.exists(self.steps):
            return 0
        with open(self.steps, encoding="ascii") as f:
            return sum(line.split()[0] == step for line in f if line.strip())

    def kept(self):
        """The region keys of the settings file, as written."""
        return {k: v for k, v in read_ini_pairs(self.app.ini_path) if k in REGION_KEYS}

    def ask(self, *extra):
        """Asks the running program for the last region (`extra`: further options)."""
        env = {k: v for k, v in self.d.env.items() if k != "DISPLAY"}
        r = subprocess.run([os.environ["ZOL_BINARY"], LAST_REGION_OPTION, *extra], env=env,
                           capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))

    def wait_overlay(self):
        self.d.wait_window(OVERLAY_TITLE, 20)
        # Painted: the test's window, far from the pointer, is darkened.
        x0, y0, x1, y1 = self.d.frame_of(self.window)
        spot = ((x0 + x1) // 2, y1 - 4, (x0 + x1) // 2 + 2, y1 - 2)
        wait_for(lambda: self.d.screenshot(spot).data != self.reference.crop(*spot).data, 20,
                 "the overlay painted")

    def wait_overlay_gone(self):
        wait_for(lambda: not self.d.windows_named(OVERLAY_TITLE), 20, "the overlay gone")

    def assert_file_is(self, rect, reference):
        path = self.app.wait_file("bmp")
        self.wait_overlay_gone()
        got = Picture.load_bmp(path)
        want = reference.crop(*rect)
        self.assertEqual((got.width, got.height), (want.width, want.height))
        self.assertIsNone(got.first_difference(want))

    def move_window(self, x, y):
        before = self.d.frame_of(self.window)
        self.d.command(["xdotool", "windowmove", str(self.window), str(x), str(y)])
        wait_for(lambda: self.d.frame_of(self.window) != before, 10, "the test's window moved")

    def assert_repeated(self, rect, picked_before, *extra):
        """The request takes `rect` of the screen of now, the overlay never asked."""
        repeats = self.marks("region-repeated")
        self.app.clear_files()
        reference = self.d.settled_screenshot()
        self.ask(*extra)
        if extra:
            wait_for(lambda: self.d.windows_named(COUNTDOWN_TITLE), 10, "the countdown window")
        wait_for(lambda: self.marks("region-repeated") == repeats + 1, 30,
                 "the job to take the kept rectangle")
        self.assert_file_is(rect, reference)
        self.assertEqual(self.marks("region-picked"), picked_before, "the overlay was asked")
        self.assertEqual(self.d.windows_named(OVERLAY_TITLE), [])

    def test_the_last_region_again_is_the_same_rectangle_of_the_screen_of_now(self):
        write_ini(self.app.ini_path, SETTINGS)  # nothing kept
        # Nothing kept: the overlay, whose drag is the region and is kept.
        picked = self.marks("region-picked")
        self.ask()
        self.wait_overlay()
        self.d.mouse_move(300, 200)
        self.d.mouse_down()
        self.d.mouse_move(500, 350)
        self.d.mouse_move(700, 500)
        self.d.mouse_up()
        self.assert_file_is((300, 200, 700, 500), self.reference)
        wait_for(lambda: self.marks("region-picked") == picked + 1, 10, "the overlay's mark")
        wait_for(lambda: self.kept() == {"regionleft": "300", "regiontop": "200",
                                         "regionwidth": "400", "regionheight": "300"}, 10,
                 "the rectangle in the settings file")
        self.assertEqual([v for k, v in read_ini_pairs(self.app.ini_path) if k == "filekind"], ["1"])

        # The screen changes under the rectangle (the test's window moves into it): the
        # repeat is cut from a fresh picture.
        self.move_window(350, 250)
        self.assert_repeated((300, 200, 700, 500), picked + 1)
        # With a delay, as the other captures: the countdown first, then the same rectangle.
        self.assert_repeated((300, 200, 700, 500), picked + 1, "--delay", "1")
        self.move_window(1100, 600)

    def test_garbage_or_a_rectangle_off_the_screen_shows_the_overlay(self):
        cases = {
            "no key": {},
            "a key missing": {"regionleft": 10, "regiontop": 10, "regionwidth": 100},
            "a word": {"regionleft": 10, "regiontop": "top", "regionwidth": 100, "regionheight": 50},
            "zero width": {"regionleft": 10, "regiontop": 10, "regionwidth": 0, "regionheight": 50},
            "negative height": {"regionleft": 10, "regiontop": 10, "regionwidth": 100,
                                "regionheight": -50},
            "beyond 32 bits": {"regionleft": 2147483000, "regiontop": 10, "regionwidth": 1000,
                               "regionheight": 50},
            # Kept on a larger layout: past the right and bottom edges of this one.
            "past the screen's edge": {"regionleft": 1800, "regiontop": 1000, "regionwidth": 300,
                                       "regionheight": 200},
            "left of the screen": {"regionleft": -10, "regiontop": 10, "regionwidth": 100,
                                   "regionheight": 50},
        }
        for what, keys in cases.items():
            with self.subTest(what):
                write_ini(self.app.ini_path, dict(SETTINGS, **keys))
                with open(self.app.ini_path, "rb") as f:
                    before = f.read()
                picked = self.marks("region-picked")
                self.ask()
                self.wait_overlay()
                self.d.key("Escape")
                self.wait_overlay_gone()
                wait_for(lambda: self.marks("region-picked") == picked + 1, 10, "the overlay's mark")
                self.assertEqual(self.app.files(), [])
                with open(self.app.ini_path, "rb") as f:
                    self.assertEqual(f.read(), before, "the settings file changed")


if __name__ == "__main__":
    unittest.main()
