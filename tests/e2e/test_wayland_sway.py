"""Captures on a headless sway desktop, the way a sway user makes them: sway's own key
bindings (Print, Alt+Print, fired through wtype's virtual keyboard) run the program's
request commands, or the commands run directly. Each capture must be a BMP file of the whole
screen or of the focused window (title bar and borders included) whose pixels equal grim's
picture of the same still scene, and wl-paste must give the same picture as image/png. A window
in a stacked or tabbed container comes with the container's title rows. With
two outputs of different sizes the desktop capture holds both at their places in the layout
(also an output added below the first while the program runs),
white where no output is. Outputs at scale 2, at 1.5 and turned upright appear each in its
own pixels (grim -o), the window in the pixels of its output; an output turned or mirrored
by each of sway's transforms while the program runs is grim's picture of it; where sway offers window
capture sources, a covered window's capture holds its own pixels. With
ZOL_SERVICES=screen=portal the capture is the Screenshot portal's."""

import glob
import json
import math
import os
import random
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture, bmp_size  # noqa: E402
from processes import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402

SAVE_FOLDER = "Zol ScreenShot Files"
PREVIEW_TITLE = "Zol VariduRozu2"
TARGET_TITLE = "zol-drop-target"
BUS_NAME = "jp.zol.ScreenShot"
SETTINGS_TITLE = "Zol VariduRozu2.5"
# Where xdg-desktop-portal-wlr writes its pictures: a capture must never leave one there.
PORTAL_FILE = "/tmp/out.png"


def read_bmp(path):
    """The picture of a 24-bit bottom-up BMP file."""
    assert bmp_size(path)[1] > 0, path
    return Picture.load_bmp(path)


def visible_rect(node):
    """The window as the user sees it: sway's rect (borders) with its title bar above."""
    r, title = node["rect"], node["deco_rect"]["height"]
    return r["x"], r["y"] - title, r["width"], r["height"] + title


class SwayCaptures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # With XWayland beside: the program must still be a Wayland client.
        cls.d = SwayDesktop(xwayland=True, config_lines=[
            "bindsym Print exec {bin} --capture-desktop",
            "bindsym Mod1+Print exec {bin} --capture-window",
            # A window of known size in the middle of the screen; the preview floats over
            # it without taking the focus, so the scene comes back as it was.
            'for_window [title="^%s$"] floating enable' % TARGET_TITLE,
            'for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
            'no_focus [title="^%s$"]' % PREVIEW_TITLE,
        ], programs={"bin": os.environ["ZOL_BINARY"],
                     "target": os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools",
                                            "viewer_drop_target")}).__enter__()
        try:
            cls.save_folder = os.path.join(cls.d.documents, SAVE_FOLDER)
            with open(os.path.join(cls.d.config_home, "zerid.ini"), "w") as f:
                f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=0\n")
            cls.d.give_to_user(cls.d.home)
            cls.portal_file_before = os.path.exists(PORTAL_FILE)
            cls.app = cls.d.start_program()
            wait_for(lambda: cls.d.bus_has(BUS_NAME), 60, "the program on the session bus")
            cls.d.start([cls.d.programs["target"], "0", "0", "640", "400"], stdin=False)
            wait_for(cls.target_shown, 30, "the test window focused and drawn")
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    @classmethod
    def target_focused(cls):
        found = [w for w in windows(cls.d.tree()) if w.get("name") == TARGET_TITLE and w["focused"]]
        return found[0] if found else None

    @classmethod
    def target_shown(cls):
        """The test window has the focus at its final size, and sway has drawn it there
        (a Qt window is mapped first at a size of its own, then resized and re-centred)."""
        w = cls.target_focused()
        if not w or (w["window_rect"]["width"], w["window_rect"]["height"]) != (640, 400):
            return None
        x, y, width, height = visible_rect(w)
        screen = Picture.from_ppm(cls.d.command(["grim", "-t", "ppm", "-"]))
        background = cls.d.background_rgb()
        inside = [screen.pixel(x, y), screen.pixel(x + width - 1, y + height - 1)]
        outside = [screen.pixel(x - 1, y - 1), screen.pixel(x + width, y + height)]
        if all(p != background for p in inside) and all(p == background for p in outside):
            return w
        return None

    def clear_captures(self):
        """Empties the save folder (the program made it at start and expects it there)."""
        for path in glob.glob(os.path.join(self.save_folder, "*")):
            os.unlink(path)

    def still_scene(self):
        """grim's picture once the preview is gone and the test window has the focus again."""
        def settled():
            tree = self.d.tree()
            if any(w.get("name") == PREVIEW_TITLE for w in windows(tree)):
                return None
            return self.target_focused()
        wait_for(settled, 30, "the preview to close")
        return Picture.from_ppm(self.d.command(["grim", "-t", "ppm", "-"]))

    def finished_bmp(self):
        def done():
            names = os.listdir(self.save_folder) if os.path.isdir(self.save_folder) else []
            bmps = [n for n in names if n.endswith(".bmp")]
            if len(bmps) == 1 and not [n for n in names if n.endswith(".tmp")]:
                return os.path.join(self.save_folder, bmps[0])
            return None
        return wait_for(done, 30, "the capture's BMP file")

    def clipboard_picture(self):
        png = self.d.command(["wl-paste", "--no-newline", "--type", "image/png"])
        return Picture.from_ppm(subprocess.run(["convert", "png:-", "ppm:-"], input=png, check=True,
                                               capture_output=True, timeout=60).stdout)

    def test_captures(self):
        bin_ = self.d.programs["bin"]
        cases = [
            ("desktop by sway's Print binding", ["wtype", "-k", "Print"], "desktop"),
            ("window by sway's Alt+Print binding",
             ["wtype", "-M", "alt", "-k", "Print", "-m", "alt"], "window"),
            ("desktop by the request command", [bin_, "--capture-desktop"], "desktop"),
            ("window by the request command", [bin_, "--capture-window"], "window"),
        ]
        for name, trigger, target in cases:
            with self.subTest(name):
                focused = self.target_focused()
                self.assertIsNotNone(focused, "the test window lost the focus")
                self.clear_captures()
                self.d.command(trigger)
                captured = read_bmp(self.finished_bmp())
                screen = self.still_scene()
                self.assertEqual(screen.size, (self.d.width, self.d.height))
                if target == "desktop":
                    expected = screen
                else:
                    x, y, w, h = visible_rect(focused)
                    self.assertEqual(captured.size, (w, h))
                    expected = screen.crop_rect(x, y, w, h)
                self.assertIsNone(captured.first_difference(expected), "file against grim")
                self.assertIsNone(self.clipboard_picture().first_difference(captured),
                                  "clipboard against file")
        self.assertEqual(os.path.exists(PORTAL_FILE), self.portal_file_before,
                         "a portal picture was left in /tmp")

    def test_capture_memory_is_given_back_after_a_pause(self):
        """The shared memory sway copies the screen into (about 8 MB per 1080p output) and the
        capture's rows (6 MB, which the clipboard shares until it keeps only its PNG file)
        stay mapped for captures in a row, and are given back once the program has been
        idle: the screen buffers unmapped, the rows no longer in memory (the C library may
        keep the address range of a thread's heap, whose freed pages it gives back)."""
        rows = self.d.width * self.d.height * 3

        def maps():
            with open("/proc/%d/maps" % self.app.pid, encoding="utf-8", errors="replace") as f:
                return f.readlines()

        def mapped():
            """(screen buffers, blocks of the capture's size holding at least a quarter of
            it in memory) of the program, each block with its resident size."""
            screen, blocks = [], []
            with open("/proc/%d/smaps" % self.app.pid, encoding="utf-8", errors="replace") as f:
                entries = re.split(r"(?m)^(?=[0-9a-f]+-[0-9a-f]+ )", f.read())
            for entry in filter(None, entries):
                line = entry.splitlines()[0]
                fields = line.split()
                start, end = (int(a, 16) for a in fields[0].split("-"))
                resident = int(re.search(r"(?m)^Rss:\s+(\d+) kB", entry).group(1)) * 1024
                if "zol-screencopy" in line:
                    screen.append(line)
                elif (len(fields) == 5 and fields[1] == "rw-p" and rows <= end - start < rows + (2 << 20)
                      and resident >= rows // 4):
                    blocks.append("%s (%d kB in memory)" % (line, resident // 1024))
            return screen, blocks
        self.clear_captures()
        self.d.command([self.d.programs["bin"], "--capture-desktop"])
        captured = read_bmp(self.finished_bmp())
        screen, blocks = mapped()
        self.assertTrue(screen, "no screen buffer (memfd zol-screencopy) mapped after a capture")
        self.assertTrue(blocks, "no block of the capture's size in memory after a capture")
        wait_for(lambda: not mapped()[0], 60,
                 "the screen buffers (memfd zol-screencopy) given back after the idle pause", interval=0.2)
        # A sanitized build's allocator keeps freed blocks mapped (its quarantine): there only
        # the screen buffers, which are unmapped directly, can be checked.
        if not any("libasan" in line for line in maps()):
            try:
                wait_for(lambda: not mapped()[1], 60,
                         "the capture's rows given back after the idle pause (the clipboard keeping its "
                         "PNG file only)", interval=0.2)
            except TimeoutError as e:
                raise TimeoutError("%s; still in memory: %s" % (e, " | ".join(mapped()[1])))
        self.assertIsNone(self.clipboard_picture().first_difference(captured),
                          "the clipboard's picture after the idle pause against the file")
        self.still_scene()

    def test_windows_are_wayland_ones_beside_xwayland(self):
        """DISPLAY is set, as in every Wayland session with XWayland: the program's windows
        are still Wayland windows (a program under XWayland could neither capture nor set
        the clipboard the Wayland way, and its preview and windows would be X ones)."""
        self.assertTrue(self.d.env.get("DISPLAY"), "the desktop gave its programs no DISPLAY")
        self.d.command([self.d.programs["bin"], "--settings"])
        window = wait_for(lambda: [w for w in windows(self.d.tree()) if w.get("name") == SETTINGS_TITLE],
                          30, "the settings window")[0]
        self.assertEqual(window.get("shell"), "xdg_shell",
                         "the settings window is a %s window" % window.get("shell"))
        self.d.swaymsg('[title="^%s$"] kill' % SETTINGS_TITLE)
        wait_for(lambda: not any(w.get("name") == SETTINGS_TITLE for w in windows(self.d.tree())), 30,
                 "the settings window hidden")



def start_capturing_program(d, env=None):
    """The program with BMP files and the clipboard off, once it is on the session bus."""
    with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
        f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n")
    d.give_to_user(d.home)
    program = d.start_program(env=env)
    wait_for(lambda: d.bus_has(BUS_NAME), 60, "the program on the session bus")
    return program


def capture(d, option):
    """One capture by the request command `option`: its BMP file's picture, and grim's
    picture of the same scene once the preview is gone."""
    save_folder = os.path.join(d.documents, SAVE_FOLDER)
    for path in glob.glob(os.path.join(save_folder, "*")):
        os.unlink(path)
    d.command([d.programs["bin"], option])
    path = wait_for(lambda: [p for p in glob.glob(os.path.join(save_folder, "*.bmp"))
                             if not glob.glob(os.path.join(save_folder, "*.tmp"))],
                    30, "the capture's BMP file")[0]
    captured = read_bmp(path)
    wait_for(lambda: not any(w.get("name") == PREVIEW_TITLE for w in windows(d.tree())),
             30, "the preview to close")
    return captured, Picture.from_ppm(d.command(["grim", "-t", "ppm", "-"]))


def focused_with_parent(node, parent=None):
    """(window, its container) of the focused window in a sway tree; (None, None) when none."""
    if node.get("focused") and node.get("type") == "con" and (node.get("pid") or node.get("app_id")):
        return node, parent
    for key in ("nodes", "floating_nodes"):
        for child in node.get(key, []):
            found = focused_with_parent(child, node)
            if found[0]:
                return found
    return None, None


class SwayStackedAndTabbed(unittest.TestCase):
    """Two windows in one stacked, then tabbed container: the active-window capture is the
    focused window with the container's title rows above it (every title of a stack, the
    one row of tabs), the container's rectangle in grim's picture."""

    def test_window_capture_holds_the_containers_titles(self):
        with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                         programs={"bin": os.environ["ZOL_BINARY"],
                                   "target": os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools",
                                                          "viewer_drop_target")}) as d:
            start_capturing_program(d)
            for _ in range(2):
                d.start([d.programs["target"], "0", "0", "640", "400"], stdin=False)
            wait_for(lambda: len([w for w in windows(d.tree()) if w.get("name") == TARGET_TITLE]) == 2, 30,
                     "the two test windows")
            for layout, sway_layout in (("stacking", "stacked"), ("tabbed", "tabbed")):
                with self.subTest(layout):
                    d.swaymsg("[title=\"^%s$\"] layout %s" % (TARGET_TITLE, layout))

                    def settled():
                        """The focused test window in a container of that layout, drawn: the
                        container's titles and the window's inside are on the screen (not the
                        background), and two pictures of the screen in a row are the same."""
                        window, parent = focused_with_parent(d.tree())
                        if not window or window.get("name") != TARGET_TITLE or parent.get("layout") != sway_layout:
                            return None
                        first = d.command(["grim", "-t", "ppm", "-"])
                        screen, c, w = Picture.from_ppm(first), parent["rect"], window["rect"]
                        background = d.background_rgb()
                        if background in (screen.pixel(c["x"] + 1, c["y"] + 1),
                                          screen.pixel(w["x"] + w["width"] // 2, w["y"] + w["height"] // 2)):
                            return None
                        return parent if first == d.command(["grim", "-t", "ppm", "-"]) else None
                    container = wait_for(settled, 30, "the %s container drawn" % sway_layout)
                    captured, screen = capture(d, "--capture-window")
                    r = container["rect"]
                    self.assertIsNone(captured.first_difference(screen.crop_rect(r["x"], r["y"], r["width"], r["height"])),
                                      "the capture against grim's picture of the %s container" % sway_layout)


class SwayForcedPortal(unittest.TestCase):
    """ZOL_SERVICES=screen=portal on sway: the desktop capture comes from the Screenshot
    portal (a portal of the test's own, fake_screenshot_portal.py, which answers a small
    picture of one colour), not from sway's own capture protocols."""

    def test_the_forced_portal_takes_the_desktop_capture(self):
        with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                         programs={"bin": os.environ["ZOL_BINARY"]}) as d:
            folder = os.path.join(d.root, "portal")
            os.mkdir(folder)
            d.give_to_user(folder)
            d.command(["convert", "-size", "40x30", "xc:#3366cc", os.path.join(folder, "answer.png")])
            fake = d.start([sys.executable, "-B",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_screenshot_portal.py"),
                            folder, "plain"], stdin=False)
            fake.wait_line("^ready$", 30)
            start_capturing_program(d, env={"ZOL_SERVICES": "screen=portal"})
            captured, _ = capture(d, "--capture-desktop")
            self.assertEqual((captured.width, captured.height, captured.data),
                             (40, 30, bytes([0x33, 0x66, 0xcc]) * 40 * 30),
                             "the capture is the portal's picture")


class SwayTwoOutputs(unittest.TestCase):
    SECOND = (800, 600, 1920, 200)  # width, height, x, y

    def test_an_output_added_while_running_is_captured_at_its_place(self):
        """A monitor plugged in below the first one while the program runs (after a capture,
        so the program knows the outputs already) is in the next capture, below."""
        with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                         programs={"bin": os.environ["ZOL_BINARY"]}) as d:
            start_capturing_program(d)
            captured, _ = capture(d, "--capture-desktop")
            self.assertEqual(captured.size, (d.width, d.height))

            w2, h2, x2, y2 = 800, 600, 300, d.height
            d.swaymsg("create_output")
            added = wait_for(lambda: [o["name"] for o in json.loads(d.swaymsg("-r", "-t", "get_outputs"))
                                      if o["name"] != "HEADLESS-1"], 30, "sway to add an output")[0]
            d.swaymsg("output %s mode %dx%d position %d %d bg #c08040 solid_color" % (added, w2, h2, x2, y2))

            def placed():
                for o in json.loads(d.swaymsg("-r", "-t", "get_outputs")):
                    r = o["rect"]
                    if o["name"] == added and (r["x"], r["y"], r["width"], r["height"]) == (x2, y2, w2, h2):
                        screen = Picture.from_ppm(d.command(["grim", "-t", "ppm", "-"]))
                        return screen.size == (d.width, y2 + h2) and screen.pixel(x2 + w2 // 2, y2 + h2 - 1) == (0xc0, 0x80, 0x40)
                return False
            wait_for(placed, 30, "the added output below the first, its background drawn")
            captured, screen = capture(d, "--capture-desktop")
            self.assertEqual(captured.size, (d.width, y2 + h2), "the capture's size: both outputs, one below the other")
            for name, rect in (("first output", (0, 0, d.width, d.height)), ("added output", (x2, y2, w2, h2))):
                with self.subTest(name):
                    self.assertIsNone(captured.crop_rect(*rect).first_difference(screen.crop_rect(*rect)))

    def test_desktop_capture_holds_both_outputs(self):
        with SwayDesktop(more_outputs=[self.SECOND],
                         config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                         programs={"bin": os.environ["ZOL_BINARY"]}) as d:
            start_capturing_program(d)
            captured, screen = capture(d, "--capture-desktop")
            w2, h2, x2, y2 = self.SECOND
            self.assertEqual(captured.size, (x2 + w2, d.height))
            self.assertEqual(screen.size, captured.size)
            for name, rect in (("first output", (0, 0, d.width, d.height)),
                               ("second output", (x2, y2, w2, h2))):
                with self.subTest(name):
                    self.assertIsNone(captured.crop_rect(*rect).first_difference(screen.crop_rect(*rect)))
            for name, rect in (("above the second output", (x2, 0, w2, y2)),
                               ("below the second output", (x2, y2 + h2, w2, d.height - y2 - h2))):
                with self.subTest(name):
                    part = captured.crop_rect(*rect)
                    self.assertEqual(part.data, b"\xff" * len(part.data))


def write_noise_png(path, width, height, seed):
    """A PNG of random pixels (every row different, no symmetry a turn could hide)."""
    rng = random.Random(seed)
    noise = Picture(width, height, b"".join(rng.randbytes(width * 3) for _ in range(height)))
    with open(path, "wb") as f:
        f.write(noise.png())
    os.chmod(path, 0o644)


def show_noise(d):
    """Each output's background becomes a tiled noise picture of its own; returns once every
    output shows many colours and two pictures of it in a row are equal."""
    for i, name in enumerate(d.output_names()):
        path = os.path.join(d.root, "noise-%d.png" % i)
        write_noise_png(path, 97 + 10 * i, 61 + 10 * i, seed=i)
        d.swaymsg("output", name, "bg", path, "tile")

    def settled():
        for name in d.output_names():
            first = d.grim_picture(name)
            w, h, rgb = first.width, first.height, first.data
            bottom = rgb[(h - 1) * w * 3:h * w * 3]
            if len({bottom[i:i + 3] for i in range(0, len(bottom), 3)}) < 50 or d.grim_picture(name).first_difference(first):
                return False
        return True
    wait_for(settled, 60, "the noise backgrounds drawn and still on every output")


def is_white(picture):
    return picture.data == b"\xff" * len(picture.data)


def scaled_edge(logical, scale):
    """Where a compositor draws a logical edge at `scale`: rounded half away from zero."""
    return int(math.floor(logical * scale + 0.5))


class SwayScaledAndTurnedOutputs(unittest.TestCase):
    """Outputs at scale 2, 1.5, and turned upright: every output's own pixels (grim -o) 1:1 in
    the desktop capture, placed as in the layout without overlapping; the active window in
    the physical pixels of its output."""

    WINDOW = (400, 300)  # the test window's logical size

    def desktop(self, **options):
        return SwayDesktop(
            config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                          'no_focus [title="^%s$"]' % PREVIEW_TITLE,
                          'for_window [title="^%s$"] floating enable' % TARGET_TITLE],
            programs={"bin": os.environ["ZOL_BINARY"],
                      "target": os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools", "viewer_drop_target")},
            **options)

    # sway's colours of a focused window: its title bar's border at the top-left corner, its
    # border at the bottom-right one.
    TITLE_BORDER, BORDER = (0x4c, 0x78, 0x99), (0x28, 0x55, 0x77)

    def show_window(self, d, scale):
        """The test window on HEADLESS-1 (at `scale`), floating and focused at its size, drawn
        there: sway's node of it."""
        d.swaymsg("focus output HEADLESS-1")  # new windows open on the focused output
        d.start([d.programs["target"], "0", "0", str(self.WINDOW[0]), str(self.WINDOW[1])], stdin=False)

        def shown():
            found = [w for w in windows(d.tree()) if w.get("name") == TARGET_TITLE and w["focused"]]
            if not found or (found[0]["window_rect"]["width"], found[0]["window_rect"]["height"]) != self.WINDOW:
                return None
            x, y, w, h = visible_rect(found[0])
            own = d.grim_picture("HEADLESS-1")
            corners = (own.pixel(scaled_edge(x, scale), scaled_edge(y, scale)),
                       own.pixel(scaled_edge(x + w, scale) - 1, scaled_edge(y + h, scale) - 1))
            return found[0] if corners == (self.TITLE_BORDER, self.BORDER) else None
        return wait_for(shown, 30, "the test window focused at its size and drawn with its borders")

    def test_scale_2_beside_an_upright_output(self):
        # HEADLESS-1: 2560x1440 at scale 2 (logical 1280x720) at 0,0; HEADLESS-2: 1920x1080
        # turned a quarter (logical 1080x1920) at 1280,0.
        with self.desktop(width=2560, height=1440, more_outputs=[(1920, 1080, 1280, 0)],
                          output_options={"HEADLESS-1": "scale 2", "HEADLESS-2": "transform 90"}) as d:
            start_capturing_program(d)
            show_noise(d)
            captured, _ = capture(d, "--capture-desktop")
            first, second = d.grim_picture("HEADLESS-1"), d.grim_picture("HEADLESS-2")
            self.assertEqual(first.size, (2560, 1440))
            self.assertEqual(second.size, (1080, 1920), "grim's picture of the upright output")
            self.assertEqual(captured.size, (2560 + 1080, 1920), "the capture's size: both outputs side by side")
            for name, rect, own in (("scale-2 output", (0, 0, 2560, 1440), first),
                                    ("upright output", (2560, 0, 1080, 1920), second)):
                with self.subTest(name):
                    self.assertIsNone(captured.crop_rect(*rect).first_difference(own), "against grim -o")
            with self.subTest("below the scale-2 output"):
                self.assertTrue(is_white(captured.crop_rect(0, 1440, 2560, 480)))

            node = self.show_window(d, 2)
            captured, _ = capture(d, "--capture-window")
            own = d.grim_picture("HEADLESS-1")
            x, y, w, h = visible_rect(node)
            self.assertEqual(captured.size, (2 * w, 2 * h), "the window in the scale-2 output's pixels")
            self.assertIsNone(captured.first_difference(own.crop_rect(2 * x, 2 * y, 2 * w, 2 * h)),
                              "the window against its piece of grim -o")

    def test_one_output_at_a_fractional_scale(self):
        with self.desktop(width=2880, height=1620, output_options={"HEADLESS-1": "scale 1.5"}) as d:
            start_capturing_program(d)
            node = self.show_window(d, 1.5)
            captured, _ = capture(d, "--capture-desktop")
            own = d.grim_picture("HEADLESS-1")
            self.assertEqual(own.size, (2880, 1620))
            self.assertIsNone(captured.first_difference(own), "the desktop against grim -o")

            captured, _ = capture(d, "--capture-window")
            own = d.grim_picture("HEADLESS-1")
            x, y, w, h = visible_rect(node)
            left, top = scaled_edge(x, 1.5), scaled_edge(y, 1.5)
            right, bottom = scaled_edge(x + w, 1.5), scaled_edge(y + h, 1.5)
            self.assertEqual(captured.size, (right - left, bottom - top), "the window in physical pixels")
            self.assertIsNone(captured.first_difference(own.crop(left, top, right, bottom)),
                              "the window against its piece of grim -o")
            # Exactly the window's frame: its edge rows and columns are the window's (not the
            # background), the ones just outside are the background.
            background = d.background_rgb()
            if own.pixel(10, 10) != background:
                self.skipTest("this sway draws no solid background at scale 1.5 (the pixman renderer of "
                              "wlroots 0.18 blends it): the window's edges cannot be told from it")
            cw, ch = captured.size
            edges = ([captured.pixel(i, 0) for i in range(cw)] + [captured.pixel(i, ch - 1) for i in range(cw)]
                     + [captured.pixel(0, j) for j in range(ch)] + [captured.pixel(cw - 1, j) for j in range(ch)])
            self.assertNotIn(background, edges, "background inside the window's capture")
            outside = ([own.pixel(i, top - 1) for i in range(left, right)] + [own.pixel(i, bottom) for i in range(left, right)]
                       + [own.pixel(left - 1, j) for j in range(top, bottom)] + [own.pixel(right, j) for j in range(top, bottom)])
            self.assertEqual(set(outside), {background}, "the window reaches past its capture")



class SwayTurnedOutput(unittest.TestCase):
    """An output turned or mirrored by each of sway's transforms, changed while the program
    runs: the desktop capture is grim's picture of the output, pixel for pixel (a quarter
    turn swaps width and height, a half turn does not)."""

    WIDTH, HEIGHT = 1280, 720
    # Every one of sway's transforms, back to normal last.
    TRANSFORMS = ("90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270", "normal")

    def test_desktop_capture_at_every_transform(self):
        with SwayDesktop(width=self.WIDTH, height=self.HEIGHT,
                         config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                         programs={"bin": os.environ["ZOL_BINARY"]}) as d:
            program = start_capturing_program(d)
            show_noise(d)
            for transform in self.TRANSFORMS:
                with self.subTest(transform=transform):
                    if not program.running():  # ended in the row before, which failed on it
                        program = start_capturing_program(d)
                    quarter = transform.endswith("90") or transform.endswith("270")
                    size = (self.HEIGHT, self.WIDTH) if quarter else (self.WIDTH, self.HEIGHT)
                    d.swaymsg("output HEADLESS-1 transform " + transform)

                    def turned():
                        for o in json.loads(d.swaymsg("-r", "-t", "get_outputs")):
                            if o["name"] == "HEADLESS-1" and o.get("transform") == transform \
                                    and (o["rect"]["width"], o["rect"]["height"]) == size:
                                first = d.grim_picture("HEADLESS-1")
                                w, h, rgb = first.width, first.height, first.data
                                bottom = rgb[(h - 1) * w * 3:h * w * 3]
                                return (first.size == size and len({bottom[i:i + 3] for i in range(0, len(bottom), 3)}) >= 50
                                        and d.grim_picture("HEADLESS-1").first_difference(first) is None)
                        return False
                    wait_for(turned, 30, "the output at transform %s, its noise drawn at %dx%d and still" % ((transform,) + size))
                    try:
                        captured, _ = capture(d, "--capture-desktop")
                    except TimeoutError:
                        if not program.running():
                            self.fail("the program ended (exit status %s) capturing at transform %s: %s"
                                      % (program.popen.returncode, transform, program.stderr_text()[-500:]))
                        raise
                    self.assertIsNone(captured.first_difference(d.grim_picture("HEADLESS-1")),
                                      "the desktop at transform %s against grim -o" % transform)


def offered(d, interface):
    """Does the compositor offer this global? (The globals grim's connection is told of.)"""
    r = subprocess.run(d.as_user + ["grim", "-o", "HEADLESS-1", os.devnull], env=dict(d.env, WAYLAND_DEBUG="1"),
                       capture_output=True, text=True, timeout=60)
    return ('"%s"' % interface) in r.stderr


class SwayCoveredWindow(unittest.TestCase):
    """Where the compositor offers a window's own pixels (ext-foreign-toplevel-image-capture-
    source, wlroots 0.19 on), the active-window capture holds them also where another window
    covers it: a tiled solid window under a floating one of another colour."""

    COLOUR, COVER = (0x20, 0xc0, 0x40), (0xc0, 0x20, 0x20)

    def test_the_window_s_own_pixels_where_another_covers_it(self):
        tool = os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools", "solid_window")
        with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                       'no_focus [title="^%s$"]' % PREVIEW_TITLE,
                                       # a window of fixed size would float by itself
                                       'for_window [title="^zol-covered$"] floating disable',
                                       'for_window [title="^zol-cover$"] floating enable'],
                         programs={"bin": os.environ["ZOL_BINARY"], "solid": tool}) as d:
            if not offered(d, "ext_foreign_toplevel_image_capture_source_manager_v1"):
                self.skipTest("this sway offers no window capture source (wlroots before 0.19)")
            start_capturing_program(d)
            covered = d.start([d.programs["solid"], "zol-covered", "800", "600", "20c040"])
            covered.wait_line(r"^shown$", 30)
            cover = d.start([d.programs["solid"], "zol-cover", "300", "200", "c02020"])
            cover.wait_line(r"^shown$", 30)
            d.swaymsg('[title="^zol-covered$"] focus')

            def scene():
                nodes = {w.get("name"): w for w in windows(d.tree())}
                target, top = nodes.get("zol-covered"), nodes.get("zol-cover")
                if not target or not top or not target["focused"]:
                    return None
                screen = d.grim_picture()
                r = top["rect"]
                return (target, top) if screen.pixel(r["x"] + r["width"] // 2, r["y"] + r["height"] // 2) == self.COVER else None
            target, top = wait_for(scene, 30, "the solid window focused under the floating one, which is drawn over it")

            captured, _ = capture(d, "--capture-window")
            x, y, w, h = visible_rect(target)
            self.assertEqual(captured.size, (w, h))
            inner = target["window_rect"]
            cx, cy = target["rect"]["x"] + inner["x"] - x, target["rect"]["y"] + target["rect"]["height"] - inner["height"] - inner["x"] - y
            content = captured.crop_rect(cx, cy, inner["width"], inner["height"])
            wrong = [(i % inner["width"], i // inner["width"]) for i in range(0, inner["width"] * inner["height"])
                     if content.data[i * 3:i * 3 + 3] != bytes(self.COLOUR)]
            self.assertEqual(wrong[:5], [], "pixels of the window not its own (%d): the covering window's?" % len(wrong))


if __name__ == "__main__":
    unittest.main(verbosity=2)
