"""A delayed capture on a headless GNOME Shell, with another program's window active: GNOME has no
layer for panels, so the countdown is the program's own window (read over AT-SPI: the seconds
left and キャンセル), on the screen in a portal picture, and no file is written before the end;
when it ends the other program has the keyboard again, and the file is the screen of before,
without the countdown."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from gnome_desktop import GnomeDesktop  # noqa: E402
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from test_wayland_gnome import OTHER_PROGRAM, STEADY_PIXELS, GnomeProgram, portal_picture  # noqa: E402

COUNTDOWN_CAPTION = "Zol ScreenShot - 取り込みの待ち時間"
# Rows below the top bar that its rendering may still touch.
TOP_BAR_EDGE = 8
# A row below the bar (of below_top_bar) that a banner of the shell covers.
BANNER_ROW = 20


def below_top_bar(picture):
    """The picture without the shell's top bar (its clock turns) and the blended rows at its
    edge: from a few rows below the first that has the background's colour at the right end."""
    x, y = STEADY_PIXELS[2]
    background = picture.pixel(x, y)
    top = next(row for row in range(picture.height) if picture.pixel(x, row) == background) + TOP_BAR_EDGE
    return picture.crop(0, top, picture.width, picture.height)


def banner_shown(below):
    """Whether a notification banner of the shell (at the top, in the middle, from its start:
    "Screen Lock disabled") is on a picture of below_top_bar: the background's colour is not
    all along a row under the bar there."""
    x, y = STEADY_PIXELS[2]
    background = below.pixel(x, y)
    row = BANNER_ROW * below.width * 3
    middle = below.data[row + (below.width // 2 - 300) * 3:row + (below.width // 2 + 300) * 3]
    return middle != bytes(background) * 600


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
            shots = [below_top_bar(portal_picture(self, d))]

            def still_without_banner():
                shots.append(below_top_bar(portal_picture(self, d)))
                return shots[-1].data == shots[-2].data and not banner_shown(shots[-1])
            wait_for(still_without_banner, 60, "the screen below the top bar still, without the shell's banner",
                     interval=0.2)
            before = shots[-1]

            r = subprocess.run([os.environ["ZOL_BINARY"], "--capture-desktop", "--delay", "5"], env=d.env,
                               capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
            window = wait_for(lambda: d.a11y.shown_windows("^%s$" % COUNTDOWN_CAPTION), 15,
                              "the countdown window", interval=0.1)[0]
            words = "\n".join(a11y.texts(window))
            self.assertRegex(words, r"\d+ 秒後に取り込みます")
            self.assertIn("キャンセル", words)
            wait_for(lambda: before.changed_box(below_top_bar(portal_picture(self, d))), 15,
                     "the countdown in a portal picture")
            self.assertEqual(app.captures(), [], "a file before the countdown ended")

            got = Picture.load_bmp(app.wait_capture(1))
            wait_for(other_active, 10, "the other program to have the keyboard again at the end", interval=0.05)
            self.assertIsNone(below_top_bar(got).first_difference(before),
                              "the delayed file below the top bar against the screen of before")


if __name__ == "__main__":
    unittest.main()
