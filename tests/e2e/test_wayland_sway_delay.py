"""A delayed capture on a headless sway desktop, at scale 1 and at scale 2. sway's tree does not
list layer surfaces, so the countdown is seen in grim's pictures: during the countdown it is
drawn at the output's bottom right (at scale 2 in the output's own pixels, not a scale-1
drawing doubled), sway has no window of it, the focused window keeps the focus, and no file is
written; when it ends the file equals grim's picture of before, without the countdown. A click
on キャンセル (through sway's pointer) takes the countdown away and writes nothing."""

import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from sway_desktop import windows  # noqa: E402
from test_wayland_sway import SAVE_FOLDER, TARGET_TITLE, show_noise  # noqa: E402
from test_wayland_sway_region import desktop, start_program  # noqa: E402

COUNTDOWN_CAPTION = "Zol ScreenShot - 取り込みの待ち時間"
WIDTH, HEIGHT = 1920, 1080  # the output's pixels
# How far from the output's right and bottom edges the countdown may end (logical pixels).
CORNER = 64


def doubled(picture, box):
    """True when the pixels inside `box` come in equal 2x2 blocks from its top-left corner: a
    scale-1 drawing the compositor made twice as large."""
    left, top, right, bottom = box
    for y in range(top, bottom - 1, 2):
        for x in range(left, right - 1, 2):
            p = picture.pixel(x, y)
            if picture.pixel(x + 1, y) != p or picture.pixel(x, y + 1) != p or picture.pixel(x + 1, y + 1) != p:
                return False
    return True


class SwayCountdown(unittest.TestCase):
    def files(self):
        return sorted(glob.glob(os.path.join(self.d.documents, SAVE_FOLDER, "*")))

    def focused_target(self):
        """sway's node of the test window while it has the focus at its final size (a Qt
        window is mapped first at a size of its own, then resized), else None."""
        return next((w for w in windows(self.d.tree()) if w.get("name") == TARGET_TITLE and w["focused"]
                     and (w["window_rect"]["width"], w["window_rect"]["height"]) == (640, 400)), None)

    def countdown_drawn(self, before):
        """The rectangle the countdown covers in grim's picture, once it is drawn and still."""
        first = self.d.grim_picture("HEADLESS-1")
        box = before.changed_box(first)
        if box is None or self.d.grim_picture("HEADLESS-1").first_difference(first):
            return None
        return box, first

    def run_at_scale(self, scale):
        options = {"HEADLESS-1": "scale %d" % scale} if scale != 1 else {}
        with desktop(width=WIDTH, height=HEIGHT, output_options=options) as self.d:
            logical = (WIDTH // scale, HEIGHT // scale)
            program = start_program(self.d, logical)
            show_noise(self.d)
            noise = self.d.grim_picture("HEADLESS-1")
            self.d.start([self.d.programs["target"], "0", "0", "640", "400"], stdin=False)
            rect = wait_for(self.focused_target, 30, "the test window focused at its size")["rect"]
            centre = ((rect["x"] + rect["width"] // 2) * scale, (rect["y"] + rect["height"] // 2) * scale)
            shots = [noise]

            def drawn_and_still():
                shots.append(self.d.grim_picture("HEADLESS-1"))
                return shots[-1].pixel(*centre) != noise.pixel(*centre) and shots[-1].data == shots[-2].data
            wait_for(drawn_and_still, 30, "the test window drawn and the screen still", interval=0)
            before = shots[-1]

            # The countdown, drawn at the bottom right; the file comes only at its end.
            self.d.command([os.environ["ZOL_BINARY"], "--capture-desktop", "--delay", "3"])
            box, shown = wait_for(lambda: self.countdown_drawn(before), 15, "the countdown drawn")
            left, top, right, bottom = box
            self.assertTrue(WIDTH - CORNER * scale <= right <= WIDTH and HEIGHT - CORNER * scale <= bottom <= HEIGHT,
                            "the countdown not at the output's bottom right: %r" % (box,))
            self.assertGreater(right - left, 100 * scale, "the countdown's width: %r" % (box,))
            self.assertGreater(bottom - top, 40 * scale, "the countdown's height: %r" % (box,))
            if scale > 1:
                self.assertFalse(doubled(shown, box), "the countdown drawn at scale 1 and enlarged")
            self.assertIsNotNone(self.focused_target(), "the test window lost the focus")
            self.assertFalse([w for w in windows(self.d.tree()) if w.get("name") == COUNTDOWN_CAPTION],
                             "the countdown is a window of sway's")
            self.assertEqual(self.files(), [], "a file before the countdown ended")
            path = wait_for(lambda: [p for p in self.files() if p.endswith(".bmp")], 30, "the delayed file")[0]
            got = Picture.load_bmp(path)
            self.assertIsNone(got.first_difference(before), "the delayed file against grim's picture of before")
            self.assertIsNotNone(self.focused_target(), "the test window lost the focus")

            # キャンセル, centred at the bottom of the countdown above its 10-pixel margin. grim's
            # pictures show the pointer: it is moved there first.
            os.unlink(path)
            point = ((left + right) // 2 // scale, bottom // scale - 20)
            self.d.pointer_to(*point)
            shots = [self.d.grim_picture("HEADLESS-1")]
            wait_for(lambda: shots.append(self.d.grim_picture("HEADLESS-1")) or shots[-1].data == shots[-2].data,
                     30, "the screen still with the pointer moved", interval=0)
            pointed = shots[-1]
            started = time.monotonic()
            self.d.command([os.environ["ZOL_BINARY"], "--capture-desktop", "--delay", "3"])
            again, _ = wait_for(lambda: self.countdown_drawn(pointed), 15, "the countdown drawn again")
            self.assertEqual(again, box, "the countdown's place the second time")
            self.d.click(*point)
            wait_for(lambda: self.d.grim_picture("HEADLESS-1").first_difference(pointed) is None, 10,
                     "the countdown to go after キャンセル")
            # Gone before its end: only キャンセル takes it away then.
            self.assertLess(time.monotonic(), started + 3, "the countdown went only at its end")
            while time.monotonic() < started + 6:
                self.assertEqual(self.files(), [], "a file after キャンセル")
                time.sleep(0.1)
            self.assertTrue(program.running(), program.stderr_text()[-2000:])

    def test_the_countdown_at_scale_1(self):
        self.run_at_scale(1)

    def test_the_countdown_at_scale_2(self):
        self.run_at_scale(2)


if __name__ == "__main__":
    unittest.main()
