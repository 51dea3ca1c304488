"""The image viewer on a real desktop: opened from the tray menu on the save folder, its
thumbnail strip in name order, stop and rescan, a click showing the picture at full size,
a dragged rectangle copied to the clipboard pixel for pixel, a thumbnail dragged into another
program as a file:// URI (and Escape cancelling that), and the viewer entries disabled while
a viewer is open."""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App, close_shared_app, open_shared_app  # noqa: E402

VIEWER_TITLE = r"^Zol VariduRozu2  ImageViewer$"
SETTINGS_TITLE = r"^Zol VariduRozu2\.5$"
STRIP = (1, 58)        # the strip's scrolled content inside the viewer's client area
PANE = (271, 58)       # the picture pane's content
REPREVIEW = (76, 16)   # the "プレビューの更新" button
B_PREVIEW = (280, 303, 177, 26)  # in the settings window
BACKGROUND = (239, 239, 239)


def build_dir():
    return os.environ.get("ZOL_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")


# ---------------------------------------------------------------- pictures made here

def pattern_pixel(x, y):
    return (x % 256, y % 256, 0 if x < 256 else 200)


def bmp_bytes(w, h, pixel):
    """A 24-bit BMP file of w x h pixels of the colours pixel(x, y)."""
    return Picture(w, h, b"".join(bytes(pixel(x, y)) for y in range(h) for x in range(w))).bmp()


def png_bytes(w, h, rgb):
    """A PNG file of w x h pixels of one colour."""
    return Picture(w, h, bytes(rgb) * (w * h)).png()


def darkest(picture):
    """The lowest grey level (mean of r, g, b) in a picture."""
    d = picture.data
    return min((d[i] + d[i + 1] + d[i + 2]) // 3 for i in range(0, len(d), 3))


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def file_uri(path_bytes):
    keep = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"
    return "file://" + "".join(chr(c) if c in keep else "%%%02X" % c for c in path_bytes)


# How long the program may take to react to a step (a window to open, a thumbnail to be
# drawn, a drop to arrive). Generous: with other suites running on the machine a step can
# take many seconds; a wait ends as soon as its property holds.
REACT_SECONDS = 60


class Viewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # (a scan of a big folder takes long on a loaded machine)
        def make_save_folder(d):
            cls.save = os.path.join(d.documents, "Zol ScreenShot Files")
            os.makedirs(cls.save, exist_ok=True)
        open_shared_app(cls, tray=True, max_seconds=540, prepare=make_save_folder)

    @classmethod
    def tearDownClass(cls):
        close_shared_app(cls)

    def setUp(self):
        self.close_viewers()
        for name in os.listdir(self.save):
            p = os.path.join(self.save, name)
            shutil.rmtree(p) if os.path.isdir(p) and not os.path.islink(p) else os.unlink(p)

    def tearDown(self):
        if not self.app.proc.running() and getattr(self, "app_ended", False):
            type(self).app = App(self.d)  # the test ended the program on purpose
            self.app.wait_ready()
            return
        self.close_viewers()
        self.assertTrue(self.app.proc.running(), self.app.proc.stderr_text()[-2000:])

    # ------------------------------------------------------------ helpers
    def viewers(self):
        return self.d.windows_named(VIEWER_TITLE)

    def close_viewers(self):
        # Alt+F4 goes to the active window; should the settings window still be the active one,
        # its close request is refused while the viewer is open, so try again.
        for attempt in range(3):
            for wid in self.viewers():
                self.d.command(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
                self.d.key("alt+F4")
            try:
                wait_for(lambda: not self.viewers(), 15, "the viewer to close")
                return
            except TimeoutError:
                if attempt == 2:
                    raise

    def choose(self, key):
        # xdotool's synchronous move waits long when the pointer is already on the spot,
        # so start every trip to the tray icon from elsewhere.
        self.d.mouse_move(5, 5)
        self.app.choose(key)

    def open_viewer(self):
        self.choose("p")
        wid = wait_for(self.viewers, REACT_SECONDS, "the image viewer")[0]
        self.origin = self.d.window_geometry(wid)[:2]
        return wid

    def at(self, base, dx, dy):
        return (self.origin[0] + base[0] + dx, self.origin[1] + base[1] + dy)

    def cell(self, k, dx=20, dy=10):
        return self.at(STRIP, 10 + 120 * (k % 2) + dx, 10 + 120 * (k // 2) + dy)

    def screen(self):
        return self.d.screenshot()

    def write(self, name, data):
        path = os.path.join(os.fsencode(self.save), name if isinstance(name, bytes) else name.encode())
        with open(path, "wb") as f:
            f.write(data)
        return path

    def convert(self, name, *args):
        self.d.command(["convert"] + list(args) + [os.path.join(self.save, name)])

    def drag(self, start, end, steps=6, before_release=None):
        self.d.mouse_move(*start)
        self.d.mouse_down(1)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.d.mouse_move(x, y)
            time.sleep(0.05)
        time.sleep(0.15)
        if before_release:
            before_release()
        self.d.mouse_up(1)

    def no_error_box(self):
        self.assertEqual(self.d.windows_named(r"^Zol ScreenShot$"), [])

    # ------------------------------------------------------------ tests
    def test_strip_click_and_rectangle_copy(self):
        self.convert("20240101-120000.jpg", "-size", "1920x1080", "xc:#ff0000")
        self.convert("IMG_0002.JPG", "-size", "1080x1920", "xc:#00ff00")
        self.write("c.bmp", bmp_bytes(320, 240, pattern_pixel))
        self.d.command(["convert", "-delay", "10", "-size", "40x20", "xc:#0000ff", "xc:#ffff00",
                        "-loop", "0", os.path.join(self.save, "d.gif")])
        self.write("e.png", png_bytes(200, 200, (255, 0, 255)))
        self.convert("f.ico", "-size", "32x32", "xc:#00ffff")
        good = {"20240101-120000.jpg": (255, 0, 0), "IMG_0002.JPG": (0, 255, 0), "c.bmp": (64, 32, 0),
                "d.gif": None, "e.png": (255, 0, 255), "f.ico": (0, 255, 255)}
        with open(os.path.join(self.save, "20240101-120000.jpg"), "rb") as f:
            jpeg = f.read()
        with open(os.path.join(self.save, "c.bmp"), "rb") as f:
            bmp = f.read()
        for name, data in (("empty.jpg", b""), ("half.jpg", jpeg[:len(jpeg) // 2]), ("text.png", b"not a picture\n"),
                           ("half.bmp", bmp[:100]), ("empty.gif", b""), ("capture.pdf", b"%PDF-1.3\n"),
                           (".hidden.jpg", jpeg)):
            self.write(name, data)
        os.mkdir(os.path.join(self.save, "folder.jpg"))
        # Name order: ASCII letters as one case, other bytes by value (bytes.lower folds ASCII only).
        order = sorted(good, key=lambda n: (n.encode().lower(), n.encode()))

        self.open_viewer()

        def strip_ok():
            shot = self.screen()
            for k, name in enumerate(order):
                colour = shot.pixel(*self.cell(k))
                if good[name] is None:
                    if not (near(colour, (0, 0, 255)) or near(colour, (255, 255, 0))):
                        return False
                elif not near(colour, good[name]):
                    return False
            # No gap and nothing more: the next cell is empty.
            return shot.pixel(*self.cell(len(order))) == BACKGROUND
        wait_for(strip_ok, REACT_SECONDS, "the thumbnails in name order %r" % order, interval=0.2)
        self.no_error_box()

        # The GIF plays in the strip.
        gif = self.cell(order.index("d.gif"))
        seen = set()
        wait_for(lambda: seen.add(near(self.screen().pixel(*gif), (0, 0, 255))) or len(seen) == 2, REACT_SECONDS,
                 "the GIF thumbnail to animate", interval=0.03)

        # A click shows the picture at its size in the pane, pixel for pixel.
        self.d.click(*self.cell(order.index("c.bmp"), 30, 30))
        expected = Picture(320, 240, b"".join(bytes(pattern_pixel(x, y)) for y in range(240) for x in range(320)))
        left, top = self.at(PANE, 0, 0)
        wait_for(lambda: self.screen().crop(left, top, left + 320, top + 240).first_difference(expected) is None,
                 10, "the picture in the pane")

        # A rectangle dragged over it lands on the clipboard, exactly those pixels.
        for start, end, block in (((30, 40), (10, 20), (10, 20, 30, 40)),
                                  ((100, 60), (300, 230), (100, 60, 300, 230))):
            with self.subTest(start=start, end=end):
                want = expected.crop(*block)
                self.drag(self.at(PANE, *start), self.at(PANE, *end))
                # (the clipboard may still hold the rectangle before: wait for this one)
                seen = []

                def copied():
                    png = self.d.clipboard("image/png")
                    seen.append(self.d.to_picture(png).first_difference(want) if png else "nothing")
                    return seen[-1] is None
                try:
                    wait_for(copied, REACT_SECONDS, "the rectangle on the clipboard", interval=0.1)
                except TimeoutError:
                    self.fail("the clipboard: %s" % seen[-1])
        self.no_error_box()

    def test_stop_and_rescan(self):
        self.convert("capture.jpg", "-size", "1920x1080", "plasma:fractal", "-quality", "80")
        source = os.path.join(self.save, "capture.jpg")
        # Enough captures for a scan of many seconds (links: no disk).
        for i in range(2000):
            os.link(source, os.path.join(self.save, "2024%04d-%06d.jpg" % (101 + i // 1000, i % 1000)))
        wid = self.open_viewer()
        x0, y0 = self.at(STRIP, 0, 0)
        x1, y1 = self.at(STRIP, 268, 545)
        slider = (self.at(STRIP, 261, 0)[0], y0 + 20)  # the top of the strip's scroll bar

        def strip():
            return self.d.screenshot((x0, y0, x1, y1)).data

        def growing(seconds=0.4):
            first = strip()
            time.sleep(seconds)
            return strip() != first

        def scroll_to_the_end():
            # Once the strip is taller than its pane it has a scroll bar; with the slider
            # dragged to the end of the bar, every row added moves the slider up a little
            # (at the top it would soon be as small as it gets and stand still).
            wait_for(lambda: self.screen().pixel(*self.cell(9)) != BACKGROUND, 30, "five rows of thumbnails")
            self.drag(slider, (slider[0], y1 + 60))

        scroll_to_the_end()
        wait_for(growing, REACT_SECONDS, "the strip to grow", interval=0)
        self.d.click(*self.at((0, 0), *REPREVIEW))  # stops the scan
        # The click is served between two thumbnails: the strip stops soon after, for good.
        wait_for(lambda: not growing(1.0), REACT_SECONDS, "the strip to stop growing after the stop", interval=0)
        self.assertFalse(growing(2.0), "the strip still grows after the stop")
        self.assertTrue(self.d.windows_named(VIEWER_TITLE))

        stopped = strip()
        self.d.click(*self.at((0, 0), *REPREVIEW))  # idle: rescans from an empty strip
        # Emptied and scrolled back to the top (the thumbnail cache may let the rescan
        # finish within moments).
        wait_for(lambda: strip() != stopped, REACT_SECONDS, "the rescan", interval=0.1)
        # Left alone it fills the whole strip and stops growing by itself.
        wait_for(lambda: not growing(1.0), 180, "the rescan to end", interval=0)
        self.assertEqual(self.viewers(), [wid])
        self.no_error_box()

    def test_exit_from_the_tray_during_a_scan(self):
        self.convert("capture.jpg", "-size", "1920x1080", "plasma:fractal", "-quality", "80")
        source = os.path.join(self.save, "capture.jpg")
        # Far more captures than could be shown before the deadline below (links: no disk).
        for i in range(4000):
            os.link(source, os.path.join(self.save, "2024%04d-%06d.jpg" % (101 + i // 1000, i % 1000)))
        self.open_viewer()
        wait_for(lambda: self.screen().pixel(*self.cell(0)) != BACKGROUND, REACT_SECONDS, "the first thumbnail")
        self.app_ended = True
        self.choose("x")  # 終了(&X) while the viewer is still filling its strip
        self.assertEqual(self.app.end(10), 0, self.app.proc.stderr_text()[-2000:])
        self.assertEqual(self.viewers(), [])

    def test_thumbnail_dragged_into_another_program(self):
        name = b"IMG 0001 #1 100%'\"\n\xff.JPG"
        self.d.command(["convert", "-size", "800x600", "xc:#ff8000", "/tmp/zol-e2e-drag-%d.jpg" % os.getpid()])
        src = "/tmp/zol-e2e-drag-%d.jpg" % os.getpid()
        with open(src, "rb") as f:
            path = self.write(name, f.read())
        os.unlink(src)
        target = self.d.start([os.path.join(build_dir(), "tests", "tools", "viewer_drop_target"),
                               "1450", "100", "300", "300"])
        target.wait_line(r"^ready$", REACT_SECONDS)
        wait_for(lambda: self.d.windows_named("^zol-drop-target$"), REACT_SECONDS, "the drop target")
        tx, ty, tw, th = self.d.window_geometry(self.d.windows_named("^zol-drop-target$")[0])
        centre = (tx + tw // 2, ty + th // 2)

        self.open_viewer()
        wait_for(lambda: near(self.screen().pixel(*self.cell(0)), (255, 128, 0)), REACT_SECONDS, "the thumbnail")

        # Escape, or the right button, during the drag: nothing is dropped, the viewer stays open.
        def right_button():
            self.d.mouse_down(3)
            self.d.mouse_up(3)
        def over_the_target(start):
            # The drag has reached the other program (which answers that it takes a copy).
            return lambda: target.wait_line(r"^enter ", REACT_SECONDS, start)

        for what, cancel in (("Escape", lambda: self.d.key("Escape")), ("right button", right_button)):
            with self.subTest(cancel=what):
                start = len(target.lines)
                reached = over_the_target(start)
                self.drag(self.cell(0, 40, 20), centre, before_release=lambda: (reached(), cancel()))
                # The target hears the drag leave, and no drop.
                target.wait_line(r"^(leave|drop)", REACT_SECONDS, start)
                self.assertFalse([l for l in target.lines[start:] if l.startswith("drop")], target.lines)
                self.assertTrue(self.viewers())

        # A real drop delivers the file's URI with the copy action; the file stays.
        start = len(target.lines)
        self.drag(self.cell(0, 40, 20), centre, before_release=over_the_target(start))
        m = target.wait_line(r"^drop (\w+) ([0-9a-f]*)$", REACT_SECONDS, start)
        self.assertEqual(m.group(1), "copy")
        self.assertEqual(bytes.fromhex(m.group(2)).decode("ascii"), file_uri(path) + "\r\n")
        self.assertTrue(os.path.exists(path))
        target.stop()

    def test_viewer_entries_disabled_while_open(self):
        self.convert("a.jpg", "-size", "640x480", "xc:#ff0000")
        self.d.mouse_move(5, 5)
        settings = self.app.open_settings()
        sx, sy, _, _ = self.d.window_geometry(settings)
        # The button's face inside its frame, and the button's middle.
        label = (sx + B_PREVIEW[0] + 3, sy + B_PREVIEW[1] + 3,
                 sx + B_PREVIEW[0] + B_PREVIEW[2] - 3, sy + B_PREVIEW[1] + B_PREVIEW[3] - 3)
        button = (sx + B_PREVIEW[0] + B_PREVIEW[2] // 2, sy + B_PREVIEW[1] + B_PREVIEW[3] // 2)
        self.assertLess(darkest(self.d.screenshot(label)), 64, "an enabled caption is drawn in black")

        viewer = self.open_viewer()
        wait_for(lambda: self.screen().pixel(*self.cell(0)) != BACKGROUND, REACT_SECONDS, "the thumbnail")
        # The tray entry does nothing now: still one viewer.
        self.choose("p")
        time.sleep(1.0)
        self.assertEqual(self.viewers(), [viewer])
        # The menu stays open on a disabled item's key: a click on the bare desktop closes
        # it (Escape could instead reach the settings window, where it means Cancel).
        self.d.mouse_move(5, 5)
        self.d.command(["xdotool", "click", "1"])
        wait_for(lambda: not self.app.menu_shown(), REACT_SECONDS, "the tray menu to close")

        # The viewer opens over the settings window; moved aside, it uncovers the button,
        # whose caption is greyed out (a disabled button takes no focus and no hover look).
        self.d.command(["xdotool", "windowmove", "--sync", str(viewer), "0", "0"])
        vx, vy, vw, vh = self.d.window_geometry(viewer)
        self.assertLessEqual(vx + vw, label[0], "the viewer still covers the button")
        wait_for(lambda: darkest(self.d.screenshot(label)) > 128, REACT_SECONDS, "B_Preview greyed out")
        # A click on it (the settings window is blocked by the viewer anyway) opens nothing.
        self.d.click(*button)
        time.sleep(1.0)
        self.assertEqual(self.viewers(), [viewer])

        # Closed, the viewer leaves the settings window open, and the button works again:
        # a click on it opens a new viewer.
        self.close_viewers()
        self.assertEqual(self.d.windows_named(SETTINGS_TITLE), [settings])
        self.d.click(*button)
        self.assertEqual(len(wait_for(self.viewers, REACT_SECONDS, "a viewer opened by B_Preview")), 1)
        # And so does the tray entry.
        self.close_viewers()
        self.open_viewer()
        self.assertEqual(len(self.viewers()), 1)

if __name__ == "__main__":
    unittest.main(verbosity=2)
