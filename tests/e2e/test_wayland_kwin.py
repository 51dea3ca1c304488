"""The program on KDE Plasma's compositor (a headless kwin_wayland): desktop and active-window
captures go through KWin's screenshot interface into BMP files, checked against a known
scene of solid-colour windows decorated by Breeze and against the same screen as a bare
client of that interface sees it (a window capture is the window's frame, title bar
included, without the shadow KWin's own window picture has around it); the clipboard holds
the picture; without the desktop entry KWin asks for, the user gets an error box and no
file. The region capture, driven through KWin's fake input (tests/tools/kwin_fake_input),
at scale 1 and 2."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import A11Y_ENV, ensure_gi  # noqa: E402

ensure_gi()

from picture import Picture, bmp_size, pam_picture  # noqa: E402
from processes import wait_for  # noqa: E402
from kwin_desktop import KWinDesktop  # noqa: E402
from zol_app import App, PREVIEW_TITLE  # noqa: E402
import sni  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PACKAGE_ENTRY = os.path.join(SOURCE, "packaging", "jp.zol.ScreenShot.desktop")
APP_ID = "jp.zol.ScreenShot"
BUS_NAME = "jp.zol.ScreenShot"
ERROR_BOX_TITLE = "Zol ScreenShot"
# The first line of every box about a capture that gave no picture.
NO_PICTURE_TEXT = r"画面を取り込めません|画面の取り込みが取り消されました"
BLACK = (0, 0, 0)
# The known scene: solid windows (caption: inside width, height, colour, frame place), opened
# in this order (the last one is active).
WINDOWS = {
    "zol-red": (520, 360, "ff0000", (100, 120)),
    "zol-blue": (400, 300, "0000ff", (1100, 560)),
}
def data_control_built():
    """Whether this tree's Wayland clipboard speaks wlr-data-control (the only way a program
    triggered over D-Bus, with no input event of its own, can set the Wayland clipboard)."""
    with open(os.path.join(SOURCE, "platform", "clipboard", "clipboard_wlr_wayland.cpp"), encoding="utf-8") as f:
        return "zwlr_data_control" in f.read()


# BMP files; the clipboard only where it can work (Qt's own Wayland clipboard sets nothing
# here and keeps its last picture past the end of the program).
INI = {"printfile": 1, "filekind": 1, "sclip": 0 if data_control_built() else 1}


def tool(name):
    build = os.environ.get("ZOL_BUILD_DIR") or os.path.join(SOURCE, "build")
    path = os.path.join(build, "tests", "tools", name)
    if not os.access(path, os.X_OK):
        raise FileNotFoundError(name + " not built at " + path)
    return path


def colour(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


def open_scene(d):
    """Opens the WINDOWS at their places; returns once the last one is active."""
    for caption, (width, height, rgb, (x, y)) in WINDOWS.items():
        w = d.start([tool("solid_window"), caption, str(width), str(height), rgb], stdin=False)
        w.wait_line(r"^shown$", 30)

        def placed():
            if any(v["caption"] == caption and (v["x"], v["y"]) == (x, y) for v in d.windows()):
                return True
            d.place(caption, x, y)  # (again, when KWin had not mapped the window yet)
            return False
        wait_for(placed, 15, "%s at %d,%d" % (caption, x, y), interval=0.1)
    activate(d, list(WINDOWS)[-1])


def activate(d, caption):
    """Makes the window with this caption the active one and waits until KWin says so."""
    def active():
        if (d.active_window() or {}).get("caption") == caption:
            return True
        d.activate(caption)
        return False
    wait_for(active, 15, caption + " active", interval=0.1)


def our_entry_desktop(**options):
    """A KWin desktop with the program's package entry installed: KWin lets the program take
    pictures, and the portal knows it by its id."""
    with open(PACKAGE_ENTRY, encoding="utf-8") as f:
        entry = f.read()
    return KWinDesktop(screenshot_programs={APP_ID: os.environ["ZOL_BINARY"]}, entry_template={APP_ID: entry},
                       **options)


def skip_without_opengl(d):
    """Skips the test where KWin composites without OpenGL: its ScreenShot2 gives no pictures
    then. Plasma 6 composites with OpenGL only on a GPU's render node (/dev/dri/renderD*);
    Plasma 5 also on the software renderer."""
    if not d.opengl:
        raise unittest.SkipTest("KWin composites with %s here (no GPU render node for OpenGL): "
                                "ScreenShot2 gives no pictures" % d.compositing)


def probe(d, what):
    """The screen or the active window as a bare ScreenShot2 client gets it."""
    out = os.path.join(d.root, "probe.ppm")
    d.command([tool("kwin_screenshot_probe"), what, out], timeout=60)
    return Picture.load(out)


def probe_window(d):
    """The active window as a bare ScreenShot2 client gets it, with the alpha KWin gives each
    pixel: (Picture of its colours, bytes of its alpha), once two pictures in a row are equal
    (Breeze fades a title bar to its new colour when the window is activated)."""
    out = os.path.join(d.root, "probe.pam")

    def shot():
        d.command([tool("kwin_screenshot_probe"), "active-window", out], timeout=60)
        with open(out, "rb") as f:
            return f.read()
    shots = [shot()]

    def still():
        shots.append(shot())
        return shots[-1] == shots[-2]
    wait_for(still, 30, "KWin's picture of the active window to settle", interval=0)
    return pam_picture(shots[-1])


def inside_in_window_picture(window, alpha, rgb):
    """Where KWin's picture of a window (Picture, alpha) shows the top-left corner of the
    window's inside, all of colour `rgb`: the first such opaque pixel along the middle row
    and along the middle column."""
    def first(points):
        return next((i for i, (x, y) in enumerate(points)
                     if alpha[y * window.width + x] == 255 and window.pixel(x, y) == rgb), None)
    x = first([(x, window.height // 2) for x in range(window.width)])
    y = first([(window.width // 2, y) for y in range(window.height)])
    assert x is not None and y is not None, "no opaque pixel of colour %r in KWin's window picture" % (rgb,)
    return x, y


def over_white(colour, a):
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in colour)


def window_difference(picture, window, alpha, place, screen=None, screen_place=None):
    """None when the window capture `picture` is the frame that lies at `place` (x, y) in
    KWin's own picture of the window (`window`, `alpha`); else a text on the first pixel
    that is not. Each pixel KWin draws opaque must be its pixel there, or with `screen` the
    screen's at `screen_place` (KWin's view of the window on the desktop); each translucent
    one (the decoration's rounded corners) KWin's colour laid over white, to within the
    rounding of alpha."""
    px, py = place
    if px < 0 or py < 0 or px + picture.width > window.width or py + picture.height > window.height:
        return "a %dx%d frame at %d,%d does not fit KWin's %dx%d window picture" % (
            picture.width, picture.height, px, py, window.width, window.height)
    for y in range(picture.height):
        for x in range(picture.width):
            got = picture.pixel(x, y)
            a = alpha[(py + y) * window.width + px + x]
            if a == 255:
                if screen is not None:
                    want, source = screen.pixel(screen_place[0] + x, screen_place[1] + y), "the screen"
                else:
                    want, source = window.pixel(px + x, py + y), "KWin's window picture"
                if got != want:
                    return "pixel %d,%d: %r, %s has %r" % (x, y, got, source, want)
            else:
                want = over_white(window.pixel(px + x, py + y), a)
                if any(abs(g - w) > 1 for g, w in zip(got, want)):
                    return "pixel %d,%d (alpha %d): %r, KWin's colour over white is %r" % (x, y, a, got, want)
    return None


def request(test, d, app, option, active=None):
    """Asks the running program for a capture; returns the finished BMP's Picture and path
    once its preview is gone again and `active` (a caption) is the active window again."""
    app.clear_files()
    r = subprocess.run([os.environ["ZOL_BINARY"], option], env=d.env, capture_output=True, timeout=30)
    test.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
    path = app.wait_file("bmp")
    preview = re.compile(PREVIEW_TITLE)
    wait_for(lambda: not any(preview.search(w["caption"]) for w in d.windows()), 30, "the preview to close")
    if active:
        wait_for(lambda: (d.active_window() or {}).get("caption") == active, 15, active + " active again")
    with open(path, "rb") as f:
        return d.to_picture(f.read()), path


def frame(d, caption):
    return next(w for w in d.windows() if w["caption"] == caption)


class KWinCaptures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PACKAGE_ENTRY, encoding="utf-8") as f:
            entry = f.read()
        binary = os.environ["ZOL_BINARY"]
        cls.d = KWinDesktop(screenshot_programs={APP_ID: binary, "zol-kwin-probe": tool("kwin_screenshot_probe")},
                            entry_template={APP_ID: entry}).__enter__()
        try:
            skip_without_opengl(cls.d)
            open_scene(cls.d)
            # A panel's StatusNotifierWatcher, there before the program as in a session.
            cls.watcher = sni.start_watcher(cls.d)
            cls.app = App(cls.d, INI)
            # Requests are taken once the program offers its name (two seconds after start).
            wait_for(lambda: cls.d.has_bus_name(BUS_NAME), 30, "the program on the bus")
            cls.scene = cls.settled_screen()
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.app.proc.stop()
        finally:
            cls.d.close()

    # ------------------------------------------------------------ helpers
    @classmethod
    def probe(cls, what):
        return probe(cls.d, what)

    @classmethod
    def settled_screen(cls, timeout=30):
        """The screen once two pictures in a row are equal (new windows may still paint)."""
        shots = [cls.probe("workspace")]

        def still():
            shots.append(cls.probe("workspace"))
            return shots[-1].data == shots[-2].data
        wait_for(still, timeout, "the screen to settle", interval=0)
        return shots[-1]

    def request(self, option, active=None):
        return request(self, self.d, self.app, option, active)

    def assert_same(self, picture, expected, what):
        self.assertIsNone(picture.first_difference(expected), what)

    def frame(self, caption):
        return frame(self.d, caption)

    # ------------------------------------------------------------ tests
    def test_tray_icon_is_a_status_notifier_item(self):
        item = sni.wait_registered(self.watcher)
        self.assertIn("Zol ScreenShot", sni.item_property(self.d, item, "ToolTip"))
        self.assertIn("終了(X)", sni.menu_entries(self.d, item)[1])

    def test_desktop_is_the_whole_screen(self):
        picture, path = self.request("--capture-desktop", active=list(WINDOWS)[-1])
        self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
        self.assert_same(picture, self.scene, "the desktop file against a bare ScreenShot2 picture")
        # The scene itself: each window's colour inside its frame, black around them.
        for caption, (_, _, rgb, _) in WINDOWS.items():
            f = self.frame(caption)
            x, y = f["x"] + f["width"] // 2, f["y"] + f["height"] // 2
            self.assertEqual(picture.pixel(x, y), colour(rgb), "%s at %d,%d" % (caption, x, y))
        for x, y in ((0, 0), (self.d.width - 1, self.d.height - 1), (900, 50)):
            self.assertEqual(picture.pixel(x, y), BLACK, "background at %d,%d" % (x, y))

    def test_window_is_the_active_window(self):
        for caption in reversed(list(WINDOWS)):
            with self.subTest(active=caption):
                activate(self.d, caption)
                window, alpha = probe_window(self.d)
                picture, path = self.request("--capture-window", active=caption)
                f = self.frame(caption)
                inside = f["inside"]
                # Breeze's title bar: without it a capture of the inside alone (no decoration
                # asked for) would pass the size check.
                self.assertGreater(f["height"], inside["height"],
                                   "%s has no title bar: Breeze (kwin-style-breeze, scripts/deps.sh) "
                                   "does not decorate it" % caption)
                self.assertEqual(bmp_size(path), (f["width"], f["height"]), "the file is the window's frame")
                # The frame as KWin shows it on the screen (the window is on top, nothing covers
                # it), where KWin draws it opaque; its rounded corners as KWin's own picture of
                # the window has them, whose shadow around the frame is left out.
                screen = self.settled_screen()
                x, y = inside_in_window_picture(window, alpha, colour(WINDOWS[caption][2]))
                place = (x - (inside["x"] - f["x"]), y - (inside["y"] - f["y"]))
                self.assertIsNone(window_difference(picture, window, alpha, place, screen, (f["x"], f["y"])),
                                  "the window file against the screen at the window's frame")
                # Its inside.
                self.assertEqual(picture.pixel(f["width"] // 2, f["height"] // 2), colour(WINDOWS[caption][2]))
        activate(self.d, list(WINDOWS)[-1])

    def test_window_without_an_active_window_is_the_desktop(self):
        try:
            for caption in WINDOWS:
                self.d.set_minimized(caption, True)
            wait_for(lambda: self.d.active_window() is None and all(w["minimized"] for w in self.d.windows()),
                     15, "no active window")
            empty = self.settled_screen()
            picture, path = self.request("--capture-window")
            self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
            self.assert_same(picture, empty, "the file against a bare ScreenShot2 picture of the screen")
        finally:
            for caption in WINDOWS:
                self.d.set_minimized(caption, False)
            activate(self.d, list(WINDOWS)[-1])
            wait_for(lambda: self.probe("workspace").data == self.scene.data, 30, "the scene back on the screen",
                     interval=0)

    @unittest.skipUnless(data_control_built(),
                         "this tree's Wayland clipboard has no wlr-data-control yet "
                         "(platform/clipboard/clipboard_wlr_wayland.cpp); the check runs once it has")
    def test_clipboard_holds_the_picture(self):
        picture, _ = self.request("--capture-desktop", active=list(WINDOWS)[-1])

        def pasted():
            r = subprocess.run(["wl-paste", "--no-newline", "--type", "image/png"], env=self.d.env,
                               capture_output=True, timeout=20)
            return r.stdout if r.returncode == 0 and r.stdout.startswith(b"\x89PNG") else None
        png = wait_for(pasted, 20, "a PNG picture on the clipboard", interval=0.2)
        self.assert_same(self.d.to_picture(png), picture, "the clipboard against the file")


class KWinScaled(unittest.TestCase):
    """An output at scale 2 and at 1.5: the desktop and the active window come in the output's
    own pixels, equal to KWin's native-resolution pictures."""

    def test_desktop_and_window_in_native_pixels(self):
        with open(PACKAGE_ENTRY, encoding="utf-8") as f:
            entry = f.read()
        for scale, size in ((2, (3840, 2160)), (1.5, (2880, 1620))):
            with self.subTest(scale=scale), KWinDesktop(
                    width=1920, height=1080, scale=scale,
                    screenshot_programs={APP_ID: os.environ["ZOL_BINARY"], "zol-kwin-probe": tool("kwin_screenshot_probe")},
                    entry_template={APP_ID: entry}) as d:
                skip_without_opengl(d)
                open_scene(d)
                app = App(d, INI)
                try:
                    wait_for(lambda: d.has_bus_name(BUS_NAME), 30, "the program on the bus")
                    last = list(WINDOWS)[-1]
                    picture, path = request(self, d, app, "--capture-desktop", active=last)
                    self.assertEqual(bmp_size(path), size, "the desktop in the output's pixels")
                    self.assertIsNone(picture.first_difference(probe(d, "workspace")),
                                      "the desktop against KWin's native picture")
                    window, alpha = probe_window(d)
                    picture, path = request(self, d, app, "--capture-window", active=last)
                    f = frame(d, last)
                    width, height = bmp_size(path)
                    # KWin's frame is logical: the picture holds it at the scale (give or take
                    # the pixel a fractional edge rounds to).
                    self.assertLessEqual(abs(width - f["width"] * scale), 1, "the window's width in pixels")
                    self.assertLessEqual(abs(height - f["height"] * scale), 1, "the window's height in pixels")
                    # The frame out of KWin's native picture of the window, found from where that
                    # shows the window's inside (a fractional edge may fall a pixel either way).
                    inside = f["inside"]
                    x, y = inside_in_window_picture(window, alpha, colour(WINDOWS[last][2]))
                    x0, y0 = x - round((inside["x"] - f["x"]) * scale), y - round((inside["y"] - f["y"]) * scale)
                    differences = [window_difference(picture, window, alpha, (x0 + dx, y0 + dy))
                                   for dy in (0, -1, 1) for dx in (0, -1, 1)]
                    self.assertIn(None, differences, "the window against KWin's native picture of it: %s"
                                  % differences[0])
                finally:
                    app.proc.stop()


# A tool KWin lets send input (org_kde_kwin_fake_input): a desktop entry naming the interface.
FAKE_INPUT_ENTRY = ("[Desktop Entry]\nType=Application\nName=zol-fake-input\nExec=fake-input\n"
                    "NoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
REGION_CAPTION = "Zol ScreenShot region"
# Linux input key codes (input-event-codes.h) of the region overlay's keys.
KEY_ESC, KEY_ENTER, KEY_LEFTSHIFT, KEY_SPACE, KEY_RIGHT, KEY_DOWN = 1, 28, 42, 57, 106, 108


class KWinRegion(unittest.TestCase):
    """The region capture over KWin's workspace picture, driven through KWin's fake input: the
    file of a drag and of a region chosen with the keyboard (Enter, arrows, Space) is the same
    rectangle of KWin's own workspace picture taken before; a click selects the frame of the
    window under it, beside every window the output; Esc leaves no file and no overlay window.
    At scale 1 and on an output at scale 2."""

    def test_regions_are_the_workspace_pictures_rectangles(self):
        with open(PACKAGE_ENTRY, encoding="utf-8") as f:
            entry = f.read()
        for scale in (1, 2):
            with self.subTest(scale=scale), KWinDesktop(
                    width=1920, height=1080, scale=scale,
                    screenshot_programs={APP_ID: os.environ["ZOL_BINARY"],
                                         "zol-kwin-probe": tool("kwin_screenshot_probe"),
                                         "zol-fake-input": tool("kwin_fake_input")},
                    entry_template={APP_ID: entry, "zol-fake-input": FAKE_INPUT_ENTRY}) as d:
                skip_without_opengl(d)
                open_scene(d)
                app = App(d, INI)
                try:
                    wait_for(lambda: d.has_bus_name(BUS_NAME), 30, "the program on the bus")
                    self.check_regions(d, app, scale)
                finally:
                    app.proc.stop()

    def check_regions(self, d, app, scale):
        inputs = d.start([tool("kwin_fake_input")])
        inputs.wait_line(r"^ready$", 30)

        def do(*commands):
            for c in commands:
                inputs.ask(c, r"^(ok|error.*)$", 30)

        shots = [probe(d, "workspace")]

        def still():
            shots.append(probe(d, "workspace"))
            return shots[-1].data == shots[-2].data
        wait_for(still, 30, "the screen to settle", interval=0)
        reference = shots[-1]
        self.assertEqual(reference.size, (1920 * scale, 1080 * scale))

        def region(*commands):
            """Asks for a region, waits for its overlay to have the focus, and sends `commands`;
            returns the file's Picture once the overlay is gone."""
            app.clear_files()
            r = subprocess.run([os.environ["ZOL_BINARY"], "--capture-region"], env=d.env,
                               capture_output=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
            wait_for(lambda: any(w["caption"] == REGION_CAPTION and w["active"] for w in d.windows()),
                     30, "the region overlay's window active")
            do(*commands)
            wait_for(lambda: not any(w["caption"] == REGION_CAPTION for w in d.windows()), 30,
                     "the overlay gone")

        def assert_file_is(left, top, right, bottom):
            got = Picture.load_bmp(app.wait_file("bmp"))
            want = reference.crop(left * scale, top * scale, right * scale, bottom * scale)
            self.assertEqual(got.size, want.size, "the region in the output's pixels")
            self.assertIsNone(got.first_difference(want))

        # A drag over the red window's corner, from the press up to the release.
        region("move 300 200", "press", "move 500 350", "move 700 500", "release")
        assert_file_is(300, 200, 700, 500)
        # The keyboard from the pointer's place: 3 x 10 + 2 right, 2 x 10 down.
        shift = ["down %d" % KEY_LEFTSHIFT]
        unshift = ["up %d" % KEY_LEFTSHIFT]
        region("move 600 460", "key %d" % KEY_ENTER, *shift, *["key %d" % KEY_RIGHT] * 3, *unshift,
               *["key %d" % KEY_RIGHT] * 2, *shift, *["key %d" % KEY_DOWN] * 2, *unshift,
               "key %d" % KEY_SPACE)
        assert_file_is(600, 460, 632, 480)
        # A click selects the frame of the window under it (KWin tells them to a script of the
        # program's), and beside every window the output.
        red = frame(d, "zol-red")
        region("move 400 400", "press", "release")
        assert_file_is(red["x"], red["y"], red["x"] + red["width"], red["y"] + red["height"])
        region("move 900 50", "press", "release")
        assert_file_is(0, 0, 1920, 1080)
        # Esc: nothing written, no overlay window left.
        region("move 300 200", "press", "move 600 400", "key %d" % KEY_ESC, "release")
        self.assertEqual(app.files(), [], "a file after Esc")
        inputs.stop()


class KWinRefusals(unittest.TestCase):
    """Where KWin gives no pictures: the service says so, the user is told."""

    def service(self, d, target):
        """The KWin service's answer, through kwin_service_probe (see there)."""
        r = subprocess.run([tool("kwin_service_probe"), target], env=d.env, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        return r.stdout.decode("utf-8")

    def ask(self, d, option):
        """Passes a request to the running program (--capture-desktop, ...)."""
        r = subprocess.run([os.environ["ZOL_BINARY"], option], env=d.env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))

    def close_error_box(self, d):
        # No keyboard here to press its button: KWin closes the box.
        d.close_window(ERROR_BOX_TITLE)
        wait_for(lambda: not any(w["caption"] == ERROR_BOX_TITLE for w in d.windows()), 30,
                 "the error box to close")

    def test_without_a_desktop_entry_kwin_refuses_and_the_user_is_told_what_to_do(self):
        with KWinDesktop(screenshot_programs={"zol-kwin-probe": tool("kwin_screenshot_probe")}) as d:
            # KWin asks who calls before it tries to render: this holds without OpenGL too.
            if not d.screenshot_offered:
                self.skipTest("KWin offers no ScreenShot2 here (it composites with %s)" % d.compositing)
            for target in ("desktop", "window"):
                with self.subTest(service=target):
                    answer = self.service(d, target)
                    self.assertTrue(answer.startswith("error "), answer)
                    for words in ("許可しませんでした", "/usr/share/applications/jp.zol.ScreenShot.desktop",
                                  "/usr/bin/zol-screenshot"):
                        self.assertIn(words, answer)
            app = App(d, INI)
            try:
                wait_for(lambda: d.has_bus_name(BUS_NAME), 30, "the program on the bus")
                for option in ("--capture-desktop", "--capture-window"):
                    with self.subTest(program=option):
                        self.ask(d, option)
                        wait_for(lambda: any(w["caption"] == ERROR_BOX_TITLE for w in d.windows()), 30,
                                 "the error box")
                        self.assertEqual(app.files(), [])
                        self.close_error_box(d)
            finally:
                app.proc.stop()

    def test_without_opengl_compositing_the_service_passes_the_capture_on(self):
        # KWin gives pictures only when it composites with OpenGL. Without, Plasma 5 and 6.3
        # offer no ScreenShot2 (the service is not there), later Plasma offers it and cancels
        # every request (the service passes the capture on); either way the next service,
        # the desktop portal, is asked.
        with KWinDesktop(compose="Q", screenshot_programs={"zol-service-probe": tool("kwin_service_probe")}) as d:
            self.assertFalse(d.opengl)
            offered = d.screenshot_offered
            for target in ("desktop", "window"):
                with self.subTest(service=target, offered=offered):
                    self.assertEqual(self.service(d, target), "nothing\n" if offered else "none\n")

    def test_where_kwin_gives_no_pictures_the_portal_is_asked_and_the_user_told(self):
        # The program on such a KWin with the desktop portal and its KDE backend, which asks
        # KWin in turn: the portal gets the request, the user gets the error box within the
        # portal's bound, saying that KWin gives no pictures without OpenGL, no file is written, and the next request is served the same way.
        # The program is one KWin lets take pictures (its desktop entry is there).
        with our_entry_desktop(compose="Q") as d:
            d.let_the_bus_start_portals()
            monitor = d.start(["dbus-monitor", "--session",
                               "type='method_call',interface='org.freedesktop.portal.Screenshot'"], stdin=False)
            monitor.wait_line(r"member=NameLost", 30)  # monitoring from here on
            app = App(d, INI, env=dict(A11Y_ENV, ZOL_PORTAL_ANSWER_SECONDS="15"))
            try:
                wait_for(lambda: d.has_bus_name(BUS_NAME), 30, "the program on the bus")
                for option in ("--capture-desktop", "--capture-window"):
                    with self.subTest(program=option):
                        start = len(monitor.lines)
                        self.ask(d, option)
                        wait_for(lambda: any("member=Screenshot" in line for line in monitor.lines[start:]), 30,
                                 "the program's request to the Screenshot portal")
                        # Whatever the portal answered (an error, a cancel, or nothing within
                        # the bound): a box that says no picture was taken.
                        text = wait_for(lambda: d.a11y.window_text(ERROR_BOX_TITLE, NO_PICTURE_TEXT), 60,
                                        "the error box saying no picture was taken", interval=0.2)
                        self.assertTrue(text)
                        # It says why (KWin without OpenGL), and names no other desktop's ways.
                        self.assertIn("OpenGL", text)
                        for other in ("GNOME", "flatpak", "gdbus"):
                            self.assertNotIn(other, text)
                        self.assertEqual(app.files(), [])
                        self.close_error_box(d)
            finally:
                app.proc.stop()


if __name__ == "__main__":
    unittest.main()
