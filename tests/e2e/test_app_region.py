"""The region capture on X11: the program's file of a dragged, clicked or keyed region is the
same rectangle of an independent picture of the screen taken before; Esc leaves nothing. The
capture is asked for with the command line's --capture-region (skipped where the program does
not know it yet)."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import close_shared_app, open_shared_app  # noqa: E402

REGION_OPTION = "--capture-region"
OVERLAY_TITLE = r"^Zol ScreenShot region$"
COUNTDOWN_TITLE = r"^Zol ScreenShot - 取り込みの待ち時間$"


class Region(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # BMP files: the pixels exactly; the clipboard is used (sclip 0).
        open_shared_app(cls, {"printfile": 1, "filekind": 1, "sclip": 0}, tray=True,
                        session_bus=True)
        cls.window_proc, cls.window = cls.d.open_message_window("Zol region test",
                                                                "320x160+1100+600")

    @classmethod
    def tearDownClass(cls):
        cls.window_proc.stop()
        close_shared_app(cls)

    def setUp(self):
        self.app.clear_files()
        self.d.mouse_move(60, 60)
        self.reference = self.d.settled_screenshot()

    def ask_region(self, *extra):
        """Asks the running program for a region capture (`extra`: further options)."""
        env = {k: v for k, v in self.d.env.items() if k != "DISPLAY"}
        r = subprocess.run([os.environ["ZOL_BINARY"], REGION_OPTION, *extra], env=env,
                           capture_output=True, timeout=30)
        if r.returncode != 0 and REGION_OPTION.encode() in r.stderr:
            self.skipTest("the program does not know %s yet" % REGION_OPTION)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))

    def wait_overlay(self):
        self.d.wait_window(OVERLAY_TITLE, 20)
        self.assertEqual(self.d.windows_named(COUNTDOWN_TITLE), [],
                         "the countdown window is still there under the overlay")
        # Painted: the test's window, far from the pointer, is darkened.
        x0, y0, x1, y1 = self.d.frame_of(self.window)
        spot = ((x0 + x1) // 2, y1 - 4, (x0 + x1) // 2 + 2, y1 - 2)
        wait_for(lambda: self.d.screenshot(spot).data != self.reference.crop(*spot).data, 20,
                 "the overlay painted")

    def start_region(self):
        self.ask_region()
        self.wait_overlay()

    def wait_overlay_gone(self):
        wait_for(lambda: not self.d.windows_named(OVERLAY_TITLE), 20, "the overlay gone")

    def assert_file_is(self, rect):
        path = self.app.wait_file("bmp")
        self.wait_overlay_gone()
        got = Picture.load_bmp(path)
        want = self.reference.crop(*rect)
        self.assertEqual((got.width, got.height), (want.width, want.height))
        self.assertIsNone(got.first_difference(want))

    def test_a_drag_captures_from_the_press_up_to_the_release(self):
        # Press, a point on the way, release: down and right; up and left over the window.
        drags = (((300, 200), (500, 350), (700, 500)),
                 ((1300, 700), (1100, 650), (1000, 550)))
        for press, way, release in drags:
            with self.subTest(press=press, release=release):
                self.app.clear_files()
                self.start_region()
                self.d.mouse_move(*press)
                self.d.mouse_down()
                self.d.mouse_move(*way)
                self.d.mouse_move(*release)
                self.d.mouse_up()
                (left, right), (top, bottom) = sorted((press[0], release[0])), sorted((press[1], release[1]))
                self.assert_file_is((left, top, right, bottom))

    def test_a_click_selects_the_windows_frame(self):
        frame = self.d.frame_of(self.window)
        self.start_region()
        self.d.click((frame[0] + frame[2]) // 2, (frame[1] + frame[3]) // 2)
        self.assert_file_is(frame)

    def test_a_click_beside_every_window_selects_the_output(self):
        self.start_region()
        self.d.click(400, 400)
        self.assert_file_is((0, 0, 1920, 1080))

    def test_the_keyboard_moves_the_pointer_and_selects(self):
        self.d.mouse_move(100, 100)
        self.start_region()
        self.d.key("Return")
        self.d.key("shift+Right", "shift+Right", "shift+Right", "shift+Down", "shift+Down",
                   "Right", "Right")
        self.d.key("space")
        self.assert_file_is((100, 100, 132, 120))

    def test_escape_leaves_no_file_no_overlay_and_the_clipboard(self):
        before = self.d.clipboard_targets()
        self.start_region()
        self.d.mouse_move(300, 200)
        self.d.mouse_down()
        self.d.mouse_move(600, 400)
        self.d.key("Escape")
        self.wait_overlay_gone()
        self.d.mouse_up()
        # Every overlay window is off the screen: it is the screen of before again.
        wait_for(lambda: self.d.screenshot().first_difference(self.reference) is None, 20,
                 "the screen without the overlay")
        self.assertEqual(self.app.files(), [])
        self.assertEqual(self.d.clipboard_targets(), before)
        # The program takes the next capture as ever.
        self.start_region()
        self.d.key("Escape")
        self.wait_overlay_gone()

    def test_a_delayed_region_shows_its_overlay_once_the_countdown_has_ended(self):
        """--delay: the countdown first, with no overlay; then the overlay over a desktop picture
        without the countdown window (the drag's file is the screen as it was before)."""
        self.ask_region("--delay", "2")
        wait_for(lambda: self.d.windows_named(COUNTDOWN_TITLE), 10, "the countdown window")
        self.assertEqual(self.d.windows_named(OVERLAY_TITLE), [], "the overlay before the countdown ended")
        self.wait_overlay()
        # The countdown sits at the bottom right: the region covers that corner.
        right, bottom = self.reference.width, self.reference.height
        self.d.mouse_move(right - 400, bottom - 200)
        self.d.mouse_down()
        self.d.mouse_move(right - 1, bottom - 1)
        self.d.mouse_up()
        self.assert_file_is((right - 400, bottom - 200, right - 1, bottom - 1))


if __name__ == "__main__":
    unittest.main()
