"""前回の範囲で取り込む on a headless sway desktop of a scale-2 output beside a scale-1 one: a
region dragged across both is kept; --capture-last-region takes the same rectangle again from
the screen of then, without the overlay, its file the rectangle of grim's pictures; once the
outputs are laid out so that part of it is on none, the overlay is shown instead, and Esc
leaves no file."""

import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from processes import wait_for  # noqa: E402
from test_wayland_sway import SAVE_FOLDER, show_noise  # noqa: E402
from test_wayland_sway_region import (RegionOnSway, clear_captures, desktop, key,  # noqa: E402
                                      outputs, overlays_by_output, start_program)
from zol_app import read_ini_pairs  # noqa: E402

REGION_KEYS = ("regionleft", "regiontop", "regionwidth", "regionheight")
# HEADLESS-1: 2560x1440 at scale 2 (logical 1280x720) at 0,0; HEADLESS-2: 1920x1080 at 1280,0.
TWO_OUTPUTS = dict(width=2560, height=1440, more_outputs=[(1920, 1080, 1280, 0)],
                   output_options={"HEADLESS-1": "scale 2"})


class SwayLastRegion(RegionOnSway, unittest.TestCase):
    def kept(self):
        return {k: v for k, v in read_ini_pairs(os.path.join(self.d.config_home, "zerid.ini")) if k in REGION_KEYS}

    def test_the_last_region_again_and_after_an_output_went(self):
        with desktop(max_seconds=400, **TWO_OUTPUTS) as self.d:
            program = start_program(self.d, (3200, 1080))
            show_noise(self.d)
            self.drag_region((1000, 100), (1600, 400))
            wait_for(lambda: self.kept() == {"regionleft": "1000", "regiontop": "100", "regionwidth": "600",
                                             "regionheight": "300"}, 30, "the region kept in the settings file")

            # Again, from the screen as it is now (the first output another colour): the overlay
            # would wait for the user, so a file at all says it was not shown.
            first = self.d.grim_picture("HEADLESS-1")
            self.d.swaymsg("output", "HEADLESS-1", "bg", "#336699", "solid_color")
            wait_for(lambda: self.d.grim_picture("HEADLESS-1").first_difference(first), 30,
                     "the first output's new background")
            clear_captures(self.d)
            before = self.references()
            self.d.command([self.d.programs["bin"], "--capture-last-region"])
            got = self.region_file()
            self.assertIsNone(got.first_difference(self.expected(before, (1000, 100, 1600, 400))),
                              "the last region against grim's pictures of now")

            # The scale-1 output the rectangle reaches into moved down, below the other's bottom:
            # part of the rectangle is on no output now, and the overlay is shown instead.
            self.d.swaymsg("output", "HEADLESS-2", "pos", "1280", "720")
            wait_for(lambda: outputs(self.d)["HEADLESS-2"]["rect"]["y"] == 720, 30, "the second output moved")
            clear_captures(self.d)
            self.d.command([self.d.programs["bin"], "--capture-last-region"])
            wait_for(lambda: sorted(overlays_by_output(self.d.tree())) == ["HEADLESS-1", "HEADLESS-2"], 30,
                     "the overlay on both outputs, asking for the region anew")
            key(self.d, "Escape")
            self.wait_overlay_gone()
            self.assertEqual(glob.glob(os.path.join(self.d.documents, SAVE_FOLDER, "*")), [])
            self.assertTrue(program.running(), program.stderr_text()[-2000:])


if __name__ == "__main__":
    unittest.main()
