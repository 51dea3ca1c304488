"""The region capture on a headless sway desktop: one full-screen overlay on each output, on
its own output; the file of a dragged, keyed or clicked region is the same rectangle of grim's
picture of the screen taken before (each output's own pixels, grim -o, at scale 2); Esc leaves
no file and no overlay. At scale 1, on an output at scale 2, and across a scale-2 and a scale-1
output. The pointer is the tests' virtual mouse, the keys wtype's."""

import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402
from test_wayland_sway import (BUS_NAME, PREVIEW_TITLE, SAVE_FOLDER, TARGET_TITLE,  # noqa: E402
                               read_bmp, show_noise, visible_rect)

OVERLAY_TITLE = "Zol ScreenShot region"
WHITE = (255, 255, 255)


def desktop(**options):
    return SwayDesktop(
        pointer=True,
        config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                      'no_focus [title="^%s$"]' % PREVIEW_TITLE,
                      'for_window [title="^%s$"] floating enable' % TARGET_TITLE],
        programs={"bin": os.environ["ZOL_BINARY"],
                  "target": os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools", "viewer_drop_target")},
        **options)


def start_program(d, logical_size):
    """The program with BMP files and the clipboard off; the virtual mouse's absolute motion
    spans the logical layout (`logical_size`)."""
    with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
        f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n")
    d.give_to_user(d.home)
    d.layout_size = logical_size
    program = d.start_program()
    wait_for(lambda: d.bus_has(BUS_NAME), 60, "the program on the session bus")
    return program


def overlays_by_output(tree):
    """{output name: [overlay nodes on it]}."""
    found = {}
    for output in tree.get("nodes", []):
        for node in windows(output):
            if node.get("name") == OVERLAY_TITLE:
                found.setdefault(output["name"], []).append(node)
    return found


def outputs(d):
    return {o["name"]: o for o in d.tree()["nodes"] if o["type"] == "output" and not o["name"].startswith("__")}


def clear_captures(d):
    for path in glob.glob(os.path.join(d.documents, SAVE_FOLDER, "*")):
        os.unlink(path)


def key(d, *keys):
    """Keys through wtype, `shift+Right` with Shift held."""
    for k in keys:
        if k.startswith("shift+"):
            d.command(["wtype", "-M", "shift", "-k", k[len("shift+"):], "-m", "shift"])
        else:
            d.command(["wtype", "-k", k])


class RegionOnSway:
    """The steps of every test; `self.d` is the desktop."""

    def references(self):
        """grim's pictures of every output before the capture, each in its own pixels."""
        return {name: self.d.grim_picture(name) for name in self.d.output_names()}

    def start_region(self, pointer, drawn_on=None):
        """The region capture asked for with the pointer at `pointer` (logical); returns once
        every output shows its overlay, full-screen on that output, one with the focus, the
        overlay drawn on the outputs `drawn_on` (every one when None), and the overlay's own
        pointer drawn where the mouse is."""
        self.d.pointer_to(*pointer)
        before = self.references()
        self.d.command([self.d.programs["bin"], "--capture-region"])
        shown = outputs(self.d)

        def placed():
            found = overlays_by_output(self.d.tree())
            if sorted(found) != sorted(shown) or any(len(v) != 1 for v in found.values()):
                return None
            for name, (node,) in found.items():
                r = node["rect"]
                if node.get("fullscreen_mode") != 1 or r != shown[name]["rect"]:
                    return None
            return found if any(n["focused"] for (n,) in found.values()) else None
        found = wait_for(placed, 30, "one focused full-screen overlay on each output, on its own output")
        for (node,) in found.values():
            self.assertEqual(node["type"], "con", "the overlay is a toplevel of the workspace")
        # Darkened on every output; the drawn pointer's white arm left of the pointer.
        drawn_on = drawn_on or list(before)
        wait_for(lambda: all(self.d.grim_picture(n).first_difference(before[n]) for n in drawn_on), 30,
                 "the overlay drawn on %s" % ", ".join(drawn_on))
        self.wait_pointer_drawn(pointer)
        return before

    def wait_pointer_drawn(self, at):
        name, x, y, scale = self.on_output(at)
        spot = (int((x - 5) * scale), int(y * scale))
        wait_for(lambda: self.d.grim_picture(name).pixel(*spot) == WHITE, 30,
                 "the overlay's pointer drawn at %d,%d" % at)

    def on_output(self, at):
        for name, o in outputs(self.d).items():
            r = o["rect"]
            if r["x"] <= at[0] < r["x"] + r["width"] and r["y"] <= at[1] < r["y"] + r["height"]:
                return name, at[0] - r["x"], at[1] - r["y"], o["scale"]
        raise AssertionError("%d,%d is on no output" % at)

    def wait_overlay_gone(self):
        wait_for(lambda: not overlays_by_output(self.d.tree()), 30, "every overlay window gone")

    def region_file(self):
        save = os.path.join(self.d.documents, SAVE_FOLDER)
        path = wait_for(lambda: [p for p in glob.glob(os.path.join(save, "*.bmp"))
                                 if not glob.glob(os.path.join(save, "*.tmp"))], 30, "the region's BMP file")[0]
        self.wait_overlay_gone()
        return read_bmp(path)

    def expected(self, before, rect):
        """The logical `rect` cut from the pictures of before: on each output its part in the
        output's pixels, placed as in the desktop capture (here: outputs side by side on x,
        tops at 0), white elsewhere."""
        x0, y0, x1, y1 = rect
        placed_left, parts = 0, []
        for name, o in sorted(outputs(self.d).items(), key=lambda kv: kv[1]["rect"]["x"]):
            r, s = o["rect"], o["scale"]
            left, top = max(x0, r["x"]), max(y0, r["y"])
            right, bottom = min(x1, r["x"] + r["width"]), min(y1, r["y"] + r["height"])
            if left < right and top < bottom:
                px = [int(round((v - r["x"]) * s)) for v in (left, right)]
                py = [int(round((v - r["y"]) * s)) for v in (top, bottom)]
                parts.append((placed_left + px[0], py[0], before[name].crop(px[0], py[0], px[1], py[1])))
            placed_left += int(round(r["width"] * s))
        bx0, by0 = min(p[0] for p in parts), min(p[1] for p in parts)
        bx1 = max(p[0] + p[2].width for p in parts)
        by1 = max(p[1] + p[2].height for p in parts)
        rows = [bytearray(b"\xff" * 3 * (bx1 - bx0)) for _ in range(by1 - by0)]
        for x, y, pic in parts:
            for j in range(pic.height):
                rows[y - by0 + j][(x - bx0) * 3:(x - bx0 + pic.width) * 3] = pic.data[j * pic.width * 3:(j + 1) * pic.width * 3]
        return Picture(bx1 - bx0, by1 - by0, b"".join(bytes(r) for r in rows))

    def drag_region(self, press, release, drawn_on=None):
        clear_captures(self.d)
        before = self.start_region(press, drawn_on)
        self.d.drag(press, release)
        got = self.region_file()
        (left, right), (top, bottom) = sorted((press[0], release[0])), sorted((press[1], release[1]))
        want = self.expected(before, (left, top, right, bottom))
        self.assertIsNone(got.first_difference(want), "the region against grim's pictures")


class SwayRegionAtScale1(RegionOnSway, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = desktop(max_seconds=400).__enter__()
        try:
            cls.app = start_program(cls.d, (1920, 1080))
            show_noise(cls.d)
            cls.d.start([cls.d.programs["target"], "0", "0", "400", "300"], stdin=False)

            def target():
                found = [w for w in windows(cls.d.tree()) if w.get("name") == TARGET_TITLE and w["focused"]
                         and (w["window_rect"]["width"], w["window_rect"]["height"]) == (400, 300)]
                return found[0] if found else None
            cls.target = wait_for(target, 30, "the test window focused at its size")
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def tearDown(self):
        self.assertTrue(self.app.running(), self.app.stderr_text()[-2000:])

    def test_a_drag_captures_from_the_press_up_to_the_release(self):
        for press, release in (((300, 200), (700, 500)), ((1500, 900), (1100, 650))):
            with self.subTest(press=press, release=release):
                self.drag_region(press, release)

    def test_the_keyboard_moves_the_drawn_pointer_and_selects(self):
        clear_captures(self.d)
        before = self.start_region((100, 100))
        key(self.d, "Return", "shift+Right", "shift+Right", "shift+Right", "shift+Down", "shift+Down",
            "Right", "Right")
        self.wait_pointer_drawn((132, 120))
        key(self.d, "space")
        self.assertIsNone(self.region_file().first_difference(self.expected(before, (100, 100, 132, 120))))

    def test_a_click_selects_the_windows_frame(self):
        clear_captures(self.d)
        x, y, w, h = visible_rect(self.target)
        before = self.start_region((x + w // 2, y + h // 2))
        self.d.pointer_button(True)
        self.d.pointer_button(False)
        self.assertIsNone(self.region_file().first_difference(self.expected(before, (x, y, x + w, y + h))))

    def test_escape_leaves_no_file_and_no_overlay(self):
        clear_captures(self.d)
        before = self.start_region((300, 200))
        key(self.d, "Return", "shift+Right")
        key(self.d, "Escape")
        self.wait_overlay_gone()
        wait_for(lambda: self.d.grim_picture("HEADLESS-1").first_difference(before["HEADLESS-1"]) is None, 30,
                 "the screen of before, without the overlay")
        self.assertEqual(glob.glob(os.path.join(self.d.documents, SAVE_FOLDER, "*")), [])


class SwayRegionScaled(RegionOnSway, unittest.TestCase):
    def test_a_region_on_an_output_at_scale_2(self):
        with desktop(width=2560, height=1440, output_options={"HEADLESS-1": "scale 2"}) as self.d:
            start_program(self.d, (1280, 720))
            show_noise(self.d)
            self.drag_region((100, 100), (401, 301))

    # HEADLESS-1: 2560x1440 at scale 2 (logical 1280x720) at 0,0; HEADLESS-2: 1920x1080 at
    # 1280,0.
    TWO_OUTPUTS = dict(width=2560, height=1440, more_outputs=[(1920, 1080, 1280, 0)],
                       output_options={"HEADLESS-1": "scale 2"})

    def test_a_region_across_a_scale_2_and_a_scale_1_output(self):
        with desktop(max_seconds=400, **self.TWO_OUTPUTS) as self.d:
            start_program(self.d, (3200, 1080))
            show_noise(self.d)
            # The drag draws the overlay on the second output as it gets there (see below).
            self.drag_region((1000, 100), (1600, 400), drawn_on=["HEADLESS-1"])
            # Below the scale-2 output's bottom: white there, as in the desktop capture.
            self.drag_region((1200, 600), (1400, 900), drawn_on=["HEADLESS-1"])

    @unittest.expectedFailure
    def test_every_output_shows_the_overlay_drawn_before_the_pointer_moves(self):
        """Known fault: on sway 1.7 the overlay of the output without the pointer shows the
        frozen picture undarkened until the overlay is drawn again (a pointer move)."""
        with desktop(**self.TWO_OUTPUTS) as self.d:
            start_program(self.d, (3200, 1080))
            self.start_region((600, 300))
            key(self.d, "Escape")
            self.wait_overlay_gone()


if __name__ == "__main__":
    unittest.main()
