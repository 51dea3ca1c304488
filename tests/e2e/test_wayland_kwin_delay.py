"""A delayed capture on KDE Plasma's compositor (a headless kwin_wayland): during the countdown
the small window with the seconds left is shown above the other windows, at the work area's
bottom right, without taking the focus from the active window, and no file is written; when it
ends, the countdown window is gone and the file is the screen as it was, without it (a bare
ScreenShot2 picture)."""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import ensure_gi  # noqa: E402

ensure_gi()

from processes import wait_for  # noqa: E402
from kwin_desktop import KWinDesktop  # noqa: E402
from test_wayland_kwin import (APP_ID, BUS_NAME, INI, PACKAGE_ENTRY, WINDOWS, open_scene, probe,  # noqa: E402
                               skip_without_opengl, tool)
from zol_app import App  # noqa: E402

COUNTDOWN_CAPTION = "Zol ScreenShot - 取り込みの待ち時間"
# KWin's layers (Window.layer): a keep-above window is in AboveLayer; a layer shell surface of
# the overlay layer in OverlayLayer, above every other.
NORMAL_LAYER, ABOVE_LAYER = 2, 4


def countdown_windows(d, pid):
    """The countdown as KWin manages it, with its layer and whether it is kept above: the
    program's window of that caption, or its layer shell surface (a window of the program's
    process without a caption)."""
    lines = d.run_script(
        "var list = managedWindows();\n"
        "for (var i = 0; i < list.length; ++i) { var w = list[i];\n"
        "  if (w.caption != %s && !(w.pid == %d && w.caption == '')) continue;\n"
        "  var g = w.frameGeometry;\n"
        "  emit(JSON.stringify({active: w.active, keepAbove: w.keepAbove, layer: w.layer, x: g.x, y: g.y,\n"
        "    width: g.width, height: g.height})); }" % (json.dumps(COUNTDOWN_CAPTION), pid))
    return [json.loads(line) for line in lines]


def highest_other_layer(d, pid):
    """The highest KWin layer of the windows that are not the program's."""
    lines = d.run_script(
        "var list = managedWindows(); var top = %d;\n"
        "for (var i = 0; i < list.length; ++i) if (list[i].pid != %d) top = Math.max(top, list[i].layer);\n"
        "emit(String(top));" % (NORMAL_LAYER, pid))
    return int(lines[0])


class KWinCountdown(unittest.TestCase):
    def test_the_countdown_is_above_takes_no_focus_and_is_not_in_the_file(self):
        with open(PACKAGE_ENTRY, encoding="utf-8") as f:
            entry = f.read()
        with KWinDesktop(screenshot_programs={APP_ID: os.environ["ZOL_BINARY"],
                                              "zol-kwin-probe": tool("kwin_screenshot_probe")},
                         entry_template={APP_ID: entry}) as d:
            skip_without_opengl(d)
            open_scene(d)
            app = App(d, INI)
            self.addCleanup(app.proc.stop)
            wait_for(lambda: d.has_bus_name(BUS_NAME), 30, "the program on the bus")
            shots = [probe(d, "workspace")]

            def still():
                shots.append(probe(d, "workspace"))
                return shots[-1].data == shots[-2].data
            wait_for(still, 30, "the screen to settle", interval=0)
            scene = shots[-1]
            active = list(WINDOWS)[-1]

            app.clear_files()
            r = subprocess.run([os.environ["ZOL_BINARY"], "--capture-desktop", "--delay", "3"], env=d.env,
                               capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
            pid = app.proc.pid
            shown = wait_for(lambda: countdown_windows(d, pid), 15, "the countdown window")[0]
            self.assertTrue(shown["keepAbove"] or shown["layer"] >= ABOVE_LAYER,
                            "the countdown window is not kept above: %r" % shown)
            self.assertGreaterEqual(shown["layer"], highest_other_layer(d, pid),
                                    "a window is kept above the countdown: %r" % shown)
            self.assertFalse(shown["active"], "the countdown window took the focus")
            self.assertEqual((d.active_window() or {}).get("caption"), active, "the active window changed")
            right, bottom = shown["x"] + shown["width"], shown["y"] + shown["height"]
            self.assertTrue(d.width - 64 <= right <= d.width and d.height - 64 <= bottom <= d.height,
                            "the countdown window not at the bottom right: %r" % shown)
            self.assertEqual(app.files(), [], "a file before the countdown ended")

            path = app.wait_file("bmp")
            self.assertEqual(countdown_windows(d, pid), [], "the countdown window is still there")
            with open(path, "rb") as f:
                picture = d.to_picture(f.read())
            self.assertIsNone(picture.first_difference(scene), "the delayed file against the screen of before")


if __name__ == "__main__":
    unittest.main()
