"""The program's windows on a headless sway desktop, driven with a pointer through sway's seat
and keys through wtype, as a sway user works with them:

- the viewer opened by `--viewer` shows the save folder's captures as thumbnails, a click on
  one shows that picture at full size, and a rectangle dragged over it lands on the clipboard,
  exactly those pixels of the saved file;
- a thumbnail dragged into another Wayland program arrives there as the file's URI, and the
  file stays as it was;
- the printer setup of the settings window (プリンタ設定) shows the print dialog as a window
  sway places on the screen; a printer confirmed there takes the next capture's page and is
  remembered in the settings file, a cancelled dialog changes nothing."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402
from sway_desktop import SwayDesktop, content_origin, windows  # noqa: E402
from test_viewer import bmp_bytes, file_uri, near, pattern_pixel, png_bytes  # noqa: E402
import zol_app  # noqa: E402

SAVE_FOLDER = "Zol ScreenShot Files"
BUS_NAME = "jp.zol.ScreenShot"
VIEWER_TITLE = "Zol VariduRozu2  ImageViewer"
SETTINGS_TITLE = "Zol VariduRozu2.5"
PREVIEW_TITLE = "Zol VariduRozu2"
DIALOG_TITLE = "Print"
TARGET_TITLE = "zol-drop-target"
# Inside the viewer's surface: the thumbnail strip's content and the picture pane's.
STRIP = (1, 58)
PANE = (271, 58)
SETUP_BUTTON = (384 + 40, 363 + 24)  # "プリンタ設定", inside the settings window


def window_named(d, title):
    found = [w for w in windows(d.tree()) if w.get("name") == title]
    return found[0] if found else None


def screen(d):
    return d.grim_picture()


def settled(d, area):
    """The pixels of `area` ("x,y wxh") when two looks 0.3 s apart find them the same; else
    None."""
    first = d.command(["grim", "-g", area, "-t", "ppm", "-"])
    time.sleep(0.3)
    return first if d.command(["grim", "-g", area, "-t", "ppm", "-"]) == first else None


def start_program(d, ini):
    with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
        f.write("[zerid]\n" + ini)
    d.give_to_user(d.home)
    app = d.start_program()
    wait_for(lambda: d.bus_has(BUS_NAME), 60, "the program on the session bus")
    return app


class SwayViewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = SwayDesktop(pointer=True, config_lines=[
            'for_window [title="^%s$"] floating enable' % TARGET_TITLE,
            'for_window [title="^%s$"] floating enable' % VIEWER_TITLE,
        ], programs={"bin": os.environ["ZOL_BINARY"],
                     "target": os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools",
                                            "viewer_drop_target")},
            max_seconds=540).__enter__()
        try:
            cls.save = os.path.join(cls.d.documents, SAVE_FOLDER)
            os.makedirs(cls.save)
            # No capture goes to the clipboard: it holds only what the viewer puts there.
            cls.app = start_program(cls.d, "printfile=1\nfilekind=1\nsclip=0\n")
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        for name in os.listdir(self.save):
            os.unlink(os.path.join(self.save, name))

    def tearDown(self):
        viewer = window_named(self.d, VIEWER_TITLE)
        if viewer:
            self.d.swaymsg("[con_id=%d]" % viewer["id"], "kill")
            wait_for(lambda: not window_named(self.d, VIEWER_TITLE), 30, "the viewer to close")
        self.assertTrue(self.app.running(), self.app.stderr_text()[-2000:])

    def write(self, name, data):
        path = os.path.join(self.save, name)
        with open(path, "wb") as f:
            f.write(data)
        self.d.give_to_user(path)
        return path

    def open_viewer(self, first_colour):
        """Opens the viewer with the request command; returns the origin of its surface once
        sway shows it with its first thumbnail drawn in `first_colour`."""
        self.d.command([self.d.programs["bin"], "--viewer"])

        def shown():
            viewer = window_named(self.d, VIEWER_TITLE)
            if not viewer:
                return None
            origin = content_origin(viewer)
            spot = self.cell(origin, 0)
            return origin if near(screen(self.d).pixel(*spot), first_colour) else None
        return wait_for(shown, 60, "the viewer with its first thumbnail", interval=0.2)

    @staticmethod
    def at(origin, base, dx, dy):
        return origin[0] + base[0] + dx, origin[1] + base[1] + dy

    def cell(self, origin, k, dx=20, dy=10):
        return self.at(origin, STRIP, 10 + 120 * (k % 2) + dx, 10 + 120 * (k // 2) + dy)

    def test_thumbnails_click_and_rectangle_copy(self):
        self.write("a.png", png_bytes(200, 200, (255, 0, 255)))
        self.write("b.bmp", bmp_bytes(320, 240, pattern_pixel))
        self.d.command(["convert", "-size", "640x480", "xc:#00ff00",
                        os.path.join(self.save, "c.jpg")])
        origin = self.open_viewer((255, 0, 255))
        colours = [(255, 0, 255), (64, 32, 0), (0, 255, 0)]
        wait_for(lambda: all(near(screen(self.d).pixel(*self.cell(origin, k)), c)
                             for k, c in enumerate(colours)),
                 30, "the thumbnails in name order", interval=0.2)

        # A click on the BMP's thumbnail shows it at its size in the pane, pixel for pixel.
        self.d.click(*self.cell(origin, 1, 30, 30))
        expected = Picture(320, 240, b"".join(bytes(pattern_pixel(x, y))
                                               for y in range(240) for x in range(320)))
        left, top = self.at(origin, PANE, 0, 0)
        wait_for(lambda: screen(self.d).crop(left, top, left + 320, top + 240)
                 .first_difference(expected) is None, 30, "the picture in the pane", interval=0.2)

        # A rectangle dragged over it lands on the clipboard, exactly those pixels, whichever
        # corner the drag starts at.
        for start, end, block in (((30, 40), (10, 20), (10, 20, 30, 40)),
                                  ((100, 60), (300, 230), (100, 60, 300, 230))):
            with self.subTest(start=start, end=end):
                want = expected.crop(*block)
                self.d.drag(self.at(origin, PANE, *start), self.at(origin, PANE, *end))
                seen = []

                def copied():
                    types = self.d.command(["wl-paste", "--list-types"], check=False).split()
                    if b"image/png" not in types:
                        seen.append("types %r" % types)
                        return False
                    # The selection the types came from may be replaced before its data is
                    # read (the program answers a request for a source it has replaced with
                    # no data): an unreadable picture is one not yet read, not a wrong one.
                    png = self.d.command(["wl-paste", "--no-newline", "--type", "image/png"],
                                         check=False)
                    ppm = subprocess.run(["convert", "png:-", "ppm:-"], input=png,
                                         capture_output=True, timeout=60)
                    if not png.startswith(b"\x89PNG") or ppm.returncode != 0:
                        seen.append("an unreadable picture of %d bytes" % len(png))
                        return False
                    got = Picture.from_ppm(ppm.stdout)
                    seen.append(got.first_difference(want))
                    return seen[-1] is None
                try:
                    # (the clipboard may still hold the rectangle before: wait for this one)
                    wait_for(copied, 30, "the rectangle on the clipboard", interval=0.2)
                except TimeoutError:
                    self.fail("the clipboard: %s" % seen[-1])

    def test_thumbnail_dragged_into_another_program(self):
        self.d.command(["convert", "-size", "800x600", "xc:#ff8000",
                        os.path.join(self.save, "IMG 0001 #1 100%.jpg")])
        path = os.path.join(self.save, "IMG 0001 #1 100%.jpg")
        with open(path, "rb") as f:
            content = f.read()
        target = self.d.start([self.d.programs["target"], "0", "0", "400", "300"])
        target.wait_line(r"^ready$", 30)
        origin = self.open_viewer((255, 128, 0))

        # The target stands beside the viewer, drawn (the viewer came up in front of it).
        def target_spot():
            w = window_named(self.d, TARGET_TITLE)
            if not w:
                return None
            x, y = content_origin(w)
            viewer = window_named(self.d, VIEWER_TITLE)["rect"]
            if x + 400 <= viewer["x"]:
                spot = (x + 200, y + 150)
            else:
                self.d.swaymsg("[con_id=%d]" % w["id"], "move", "position", "0", "0")
                return None
            return spot if screen(self.d).pixel(*spot) != self.d.background_rgb() else None
        centre = wait_for(target_spot, 30, "the drop target beside the viewer", interval=0.2)

        # A Wayland drop needs the target's answer at the compositor (else it is a leave): the
        # release waits until the target has answered the entry and a move after it.
        def answered():
            target.wait_line(r"^enter ", 30, start)
            x, y = content_origin(window_named(self.d, TARGET_TITLE))
            self.d.pointer_to(centre[0] + 3, centre[1] + 3)
            target.wait_line(r"^over %d %d$" % (centre[0] + 3 - x, centre[1] + 3 - y), 30, start)

        start = len(target.lines)
        self.d.drag(self.cell(origin, 0, 40, 20), centre, steps=8, before_release=answered)
        m = target.wait_line(r"^drop (\w+) ([0-9a-f]*)$", 30, start)
        self.assertEqual(m.group(1), "copy")
        self.assertEqual(bytes.fromhex(m.group(2)).decode("ascii"),
                         file_uri(os.fsencode(path)) + "\r\n")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), content, "the dragged file changed")
        target.stop()


class RootCommands:
    """Runs the print queue's admin commands as root (the desktop's user may not)."""

    def __init__(self, d):
        self.d = d

    def command(self, args):
        return subprocess.run(args, env=self.d.env, check=True, capture_output=True,
                              timeout=60).stdout


class SwayPrinterSetup(unittest.TestCase):
    def test_print_dialog_chooses_the_printer(self):
        with SwayDesktop(pointer=True, cups=True, config_lines=[
                'for_window [title="^%s$"] floating enable' % SETTINGS_TITLE,
                'for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                'no_focus [title="^%s$"]' % PREVIEW_TITLE,
        ], programs={"bin": os.environ["ZOL_BINARY"]}, max_seconds=540) as d, \
                ps.PdfPrinter(RootCommands(d), "PDF2", os.path.join(d.root, "pdf2")) as second:
            ini = os.path.join(d.config_home, "zerid.ini")
            app = start_program(d, "printfile=0\nsclip=0\n")  # captures are printed
            d.command([d.programs["bin"], "--settings"])

            def settings_shown():
                w = window_named(d, SETTINGS_TITLE)
                if not w or not w["focused"]:
                    return None
                x, y = content_origin(w)
                # (the button's face, drawn)
                return w if screen(d).pixel(x + 390, y + 370) != d.background_rgb() else None
            settings = wait_for(settings_shown, 60, "the settings window", interval=0.2)
            button = tuple(a + b for a, b in zip(content_origin(settings), SETUP_BUTTON))

            def choose(printer, confirm):
                d.click(*button)

                def dialog_shown():
                    w = window_named(d, DIALOG_TITLE)
                    if not w or not w["focused"]:
                        return None
                    x, y = content_origin(w)
                    return w if screen(d).pixel(x + w["window_rect"]["width"] // 2,
                                                y + 10) != d.background_rgb() else None
                dialog = wait_for(dialog_shown, 60, "the print dialog, focused and drawn",
                                  interval=0.2)
                # sway placed it: floating, whole on the screen.
                r = dialog["rect"]
                self.assertEqual(dialog["type"], "floating_con", dialog["type"])
                self.assertTrue(0 <= r["x"] and r["x"] + r["width"] <= d.width
                                and 0 <= r["y"] and r["y"] + r["height"] <= d.height, r)
                # Keys only once the dialog has filled in its printers (a slow build shows
                # the window first); the answer only once the typed printer shows, so that
                # it is not given before the list has taken the name.
                area = "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])
                before = wait_for(lambda: settled(d, area), 60, "the print dialog to settle",
                                  interval=0)
                # Alt+N (the printer list, "&Name:") and the name in one go: each wtype brings a
                # keymap of its own, and Qt matches a queued Alt+key against the keymap current
                # when it gets to it, so a slow program would read Alt+N through the next
                # keymap (as Alt+P, the dialog's "&Print").
                d.command(["wtype", "-M", "alt", "n", "-m", "alt", "-d", "20", printer])
                wait_for(lambda: (lambda now: now if now and now != before else None)(settled(d, area)),
                         60, "the print dialog to show %s" % printer, interval=0)
                d.command(["wtype", "-k", "Return" if confirm else "Escape"])
                wait_for(lambda: not window_named(d, DIALOG_TITLE), 30, "the dialog to close")

            def printed_on(where):
                """Captures the desktop; the one page comes out on `where`."""
                first, second_before = len(ps.pdf_files(d)), len(second.files())
                pressed = time.time()
                d.command([d.programs["bin"], "--capture-desktop"])

                def done():
                    if subprocess.run(["lpstat", "-o"], env=d.env, capture_output=True,
                                      timeout=30).stdout.strip():
                        return None
                    got = (len(ps.pdf_files(d)) - first, len(second.files()) - second_before)
                    return got if got != (0, 0) else None
                got = wait_for(done, 90, "a printed page", interval=0.2)
                self.assertEqual(got, (1, 0) if where == "PDF" else (0, 1), "(PDF, PDF2)")
                path = (ps.pdf_files(d)[-1] if where == "PDF"
                        else os.path.join(second.dir, second.files()[-1]))
                wait_for(lambda: os.path.getsize(path) > 0, 30, "the PDF written")
                ps.check_page(path, (d.width, d.height), half=False, landscape=True,
                              stamp_after=pressed)

            printed_on("PDF")  # the default printer
            for printer, confirm, where in (("PDF2", True, "PDF2"), ("PDF", False, "PDF2"),
                                            ("PDF", True, "PDF"), ("PDF2", True, "PDF2")):
                with self.subTest(printer=printer, confirm=confirm):
                    choose(printer, confirm)
                    # (written once the dialog has closed)
                    try:
                        wait_for(lambda: ("printer", where) in zol_app.read_ini_pairs(ini), 30,
                                 "printer=%s in the settings file" % where, interval=0.2)
                    except TimeoutError:
                        self.fail("the settings file: %r" % zol_app.read_ini_pairs(ini))
                    printed_on(where)
            self.assertTrue(app.running(), app.stderr_text()[-2000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
