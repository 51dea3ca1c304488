"""Captures by the real program: files in the save folder, pixels against the screen,
inversion, the clipboard, the active window's frame, the preview, dropped presses and
the error box for an unwritable save folder."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Picture, wait_for  # noqa: E402
from zol_app import App, CAPTURE_NAME, PREVIEW_TITLE  # noqa: E402


def inverted(p):
    return Picture(p.width, p.height, bytes(255 - v for v in p.data))


class Capture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=True).__enter__()
        # Something to see on the screen besides black: a window with text.
        cls.window_proc, cls.window = cls.d.open_message_window("Zol capture test", "+300+200")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.app = None
        folder = os.path.join(self.d.documents, "Zol ScreenShot Files")
        if os.path.isdir(folder):
            shutil.rmtree(folder)

    def tearDown(self):
        if self.app:
            self.app.proc.stop()

    def start(self, **ini):
        self.app = App(self.d, ini)
        self.app.wait_ready()
        return self.app

    def screen_now(self):
        # (a tray icon just docked, or a window just activated, may still be painting)
        return self.d.settled_screenshot()

    def test_desktop_to_jpeg_with_preview_and_clipboard(self):
        a = self.start(printfile=1, filekind=0)
        before = self.screen_now()
        self.d.key("Print")
        # The preview shows while the file is written, centred, 413 x 440, with its caption.
        pid = wait_for(a.preview_shown, 30, "the preview window")[0]
        self.assertEqual(self.d.window_title(pid), "Zol VariduRozu2")
        x, y, w, h = self.d.window_geometry(pid)
        self.assertEqual((w, h), (413, 440))
        self.assertLessEqual(abs(x + w // 2 - self.d.width // 2), 2)
        # Raised above all windows and back without being re-created: one window throughout
        # (the preview may already be gone by the first look).
        ids = {pid}
        while True:
            shown = a.preview_shown()
            ids.update(shown)
            if not shown:
                break
            time.sleep(0.02)
        self.assertEqual(ids, {pid})
        path = a.wait_file("jpg")
        self.assertRegex(os.path.basename(path), CAPTURE_NAME)
        stamp = time.strftime("%Y%m%d-%H%M", time.localtime(os.path.getmtime(path)))
        self.assertTrue(os.path.basename(path).startswith(stamp[:11]))
        info = self.d.command(["identify", "-format", "%m %w %h", path]).decode()
        self.assertEqual(info, "JPEG %d %d" % (self.d.width, self.d.height))
        # The clipboard holds the capture unchanged (read while the program runs).
        self.assertIn("image/png", self.d.clipboard_targets())
        clip = self.d.to_picture(self.d.clipboard("image/png"))
        self.assertIsNone(clip.first_difference(before))
        self.assertTrue(a.proc.running())

    def test_bmp_equals_the_screen_and_sreverse_inverts_it(self):
        for reverse in (0, 1):
            with self.subTest(sreverse=reverse):
                a = self.start(printfile=1, filekind=1, sreverse=reverse, sclip=1)
                before = self.screen_now()
                self.d.key("Print")
                path = a.wait_file("bmp")
                with open(path, "rb") as f:
                    bmp = f.read()
                self.assertEqual(bmp[:2], b"BM")
                self.assertEqual(len(bmp), 54 + ((3 * self.d.width + 3) // 4 * 4) * self.d.height)
                got = self.d.to_picture(bmp)
                want = inverted(before) if reverse else before
                self.assertIsNone(got.first_difference(want))
                a.proc.stop()
                shutil.rmtree(a.save_folder)

    def test_sclip_leaves_the_clipboard_alone(self):
        a = self.start(printfile=1, filekind=1, sclip=1)
        holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=self.d.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            holder.stdin.write(b"kept text")
            holder.stdin.close()
            wait_for(lambda: self.d.clipboard("UTF8_STRING") == b"kept text", 15, "xclip to own the clipboard")
            self.d.key("Print")
            a.wait_file("bmp")
            self.assertEqual(self.d.clipboard("UTF8_STRING"), b"kept text")
        finally:
            holder.kill()
            holder.wait()

    def test_alt_print_captures_the_active_window_frame(self):
        a = self.start(printfile=1, filekind=1, sclip=1)
        self.d.command(["xdotool", "windowactivate", "--sync", str(self.window)])
        wait_for(lambda: self.d.active_window() == self.window, 15, "the window to be active")
        left, top, right, bottom = self.d.frame_of(self.window)
        before = self.d.settled_screenshot((left, top, right, bottom))
        self.d.key("alt+Print")
        with open(a.wait_file("bmp"), "rb") as f:
            got = self.d.to_picture(f.read())
        self.assertEqual((got.width, got.height), (right - left, bottom - top))
        self.assertIsNone(got.first_difference(before))

    def test_inverted_window_over_the_screen_edge_keeps_white_beyond_it(self):
        a = self.start(printfile=1, filekind=1, sclip=0, sreverse=1)
        proc, wid = self.d.open_message_window("Zol beyond the edge", "+200+300")
        try:
            # Moved so that the left part of its frame hangs over the screen's left edge.
            self.d.command(["xdotool", "windowmove", "--sync", str(wid), "-60", "300"])
            left, top, right, bottom = wait_for(
                lambda: (lambda f: f if f[0] < 0 < f[2] else None)(self.d.frame_of(wid)),
                15, "the frame over the left edge")
            self.d.command(["xdotool", "windowactivate", "--sync", str(wid)])
            wait_for(lambda: self.d.active_window() == wid, 15, "the window to be active")
            on_screen = self.d.settled_screenshot((0, top, right, bottom))
            self.d.key("alt+Print")
            with open(a.wait_file("bmp"), "rb") as f:
                got = self.d.to_picture(f.read())
            self.assertEqual((got.width, got.height), (right - left, bottom - top))
            # Beyond the edge white, the part from the screen inverted; the clipboard alike.
            beyond = Picture(-left, bottom - top, b"\xff" * (3 * -left * (bottom - top)))
            self.assertIsNone(got.crop(0, 0, -left, got.height).first_difference(beyond))
            self.assertIsNone(got.crop(-left, 0, got.width, got.height).first_difference(inverted(on_screen)))
            clip = self.d.to_picture(wait_for(lambda: self.d.clipboard("image/png"), 15, "the clipboard"))
            self.assertIsNone(clip.first_difference(got))
        finally:
            proc.stop()

    def test_press_during_a_job_is_dropped(self):
        a = self.start(printfile=1, filekind=1, sclip=1)
        # The second and third press reach the program 30 ms apart while the first job still
        # runs (its preview alone stays up for 400 ms), without a look at the screen between
        # them that a loaded machine could make too late.
        self.d.key("Print", "Print", "alt+Print")
        a.wait_file("bmp")
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
        # A queued second job would show the preview again.
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            self.assertEqual(a.preview_shown(), [])
            time.sleep(0.05)
        self.assertEqual(len(a.files()), 1)

    def test_pdf_capture(self):
        a = self.start(printfile=1, filekind=2, sclip=1)
        self.d.key("Print")
        path = a.wait_file("pdf")
        self.assertRegex(os.path.basename(path), CAPTURE_NAME)
        self.d.command(["qpdf", "--check", path])
        info = self.d.command(["pdfinfo", path]).decode()
        self.assertRegex(info, r"Pages:\s+1\b")
        self.assertRegex(info, r"Page size:\s+841 x 592 pts")
        images = self.d.command(["pdfimages", "-list", path]).decode()
        self.assertRegex(images, r"\b%d\s+%d\s+rgb\s+3\s+8\s+jpeg\b" % (self.d.width, self.d.height))

    def test_file_kind_out_of_range_writes_and_shows_nothing(self):
        # -3 in the file becomes -1 (nothing selected) at start-up.
        a = self.start(printfile=1, filekind=-3, sclip=1)
        self.d.key("Print")
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            self.assertEqual(a.preview_shown(), [])
            time.sleep(0.05)
        self.assertEqual(a.files(), [])
        self.assertEqual(self.d.windows_named("^Zol ScreenShot$"), [])

    def test_unwritable_save_folder_gives_the_error_box_and_the_next_press_works(self):
        a = self.start(printfile=1, filekind=0, sclip=1)
        # The folder exists when the program starts; a plain file takes its place now.
        shutil.rmtree(a.save_folder)
        with open(a.save_folder, "w") as f:
            f.write("not a folder")
        self.d.key("Print")
        box = wait_for(lambda: self.d.windows_named("^Zol ScreenShot$"), 10, "the error box")[0]
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
        self.d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
        self.d.key("Return")
        wait_for(lambda: not self.d.windows_named("^Zol ScreenShot$"), 15, "the error box to close")
        os.unlink(a.save_folder)
        os.mkdir(a.save_folder)
        self.d.key("Print")
        a.wait_file("jpg")
        self.assertEqual(self.d.windows_named("^Zol ScreenShot$"), [])


if __name__ == "__main__":
    unittest.main()
