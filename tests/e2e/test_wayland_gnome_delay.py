"""A delayed capture on a headless GNOME Shell, with another program's window active: GNOME has no
layer for panels, so the countdown is the program's own window (read over AT-SPI: the seconds
left and キャンセル), on the screen in a portal picture, and no file is written before the end;
when it ends the other program has the keyboard again, and the file is the screen without the
countdown (exactly where the countdown was)."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from gnome_desktop import GnomeDesktop  # noqa: E402
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from test_wayland_gnome import OTHER_PROGRAM, SAME_PIXELS, GnomeProgram, portal_picture, same_share  # noqa: E402

COUNTDOWN_CAPTION = "Zol ScreenShot - 取り込みの待ち時間"
# The rows of the shell's top bar (its clock turns) and the blended ones at its edge.
TOP_BAR_ROWS = 48


def below_top_bar(picture):
    return picture.crop(0, TOP_BAR_ROWS, picture.width, picture.height)


class GnomeCountdown(unittest.TestCase):
    def test_the_countdown_is_shown_and_not_in_the_file(self):
        with GnomeDesktop() as d:
            d.set_screenshot_permission("yes")
            app = GnomeProgram(d)
            self.addCleanup(app.proc.stop)
            title, width, height, rgb = OTHER_PROGRAM
            other = d.start([os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools", "solid_window"),
                             title, str(width), str(height), rgb], stdin=False)

            def other_active():
                said = [line for line in other.lines if line in ("active", "inactive")]
                return said[-1:] == ["active"]
            wait_for(other_active, 30, "the other program's window to have the keyboard focus", interval=0.05)
            still = self.still_picture(d, "the screen below the top bar still")

            r = subprocess.run([os.environ["ZOL_BINARY"], "--capture-desktop", "--delay", "5"], env=d.env,
                               capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
            window = wait_for(lambda: d.a11y.shown_windows("^%s$" % COUNTDOWN_CAPTION), 15,
                              "the countdown window", interval=0.1)[0]
            words = "\n".join(a11y.texts(window))
            self.assertRegex(words, r"\d+ 秒後に取り込みます")
            self.assertIn("キャンセル", words)
            box = wait_for(lambda: still.changed_box(below_top_bar(portal_picture(self, d))), 15,
                           "the countdown in a portal picture")
            self.assertEqual(app.captures(), [], "a file before the countdown ended")

            got = below_top_bar(Picture.load_bmp(app.wait_capture(1)))
            wait_for(other_active, 10, "the other program to have the keyboard again at the end", interval=0.05)
            # Where the countdown was, the file shows what is there without it (a banner of the
            # shell may come and go elsewhere meanwhile: the rest is compared by its share).
            after = self.still_picture(d, "the screen still after the capture")
            self.assertIsNone(got.crop(*box).first_difference(after.crop(*box)),
                              "the countdown in the delayed file")
            self.assertGreaterEqual(same_share(got.data, after.data), SAME_PIXELS,
                                    "the delayed file against the screen")

    def still_picture(self, d, what):
        """A portal picture below the top bar, once two in a row are equal."""
        shots = [below_top_bar(portal_picture(self, d))]

        def still():
            shots.append(below_top_bar(portal_picture(self, d)))
            return shots[-1].data == shots[-2].data
        wait_for(still, 60, what, interval=0.2)
        return shots[-1]


if __name__ == "__main__":
    unittest.main()
