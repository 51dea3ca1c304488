"""Captures by the real program: files in the save folder, pixels against the screen,
inversion, the clipboard, the active window's frame, the preview, dropped presses,
captures within one second, the error box for an unwritable save folder, and opening the
save folder."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from picture import Picture  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App, CAPTURE_NAME, PREVIEW_TITLE, remove_save_folder  # noqa: E402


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
        remove_save_folder(self.d)

    def tearDown(self):
        if self.app:
            self.app.proc.stop()

    def start(self, env=None, **ini):
        self.app = App(self.d, ini, env=env)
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

    def test_a_capture_never_replaces_a_file_and_takes_the_next_number(self):
        # Files of every name the next two minutes can give, some of them numbered already: each
        # capture gets a name of its own with the next free number, and every older file stays.
        folder = os.path.join(self.d.documents, "Zol ScreenShot Files")
        magic = {"jpg": b"\xff\xd8", "bmp": b"BM", "pdf": b"%PDF-"}
        kinds = {"jpg": 0, "bmp": 1, "pdf": 2}
        for ext, kind in kinds.items():
            with self.subTest(kind=ext):
                if self.app:
                    self.app.proc.stop()
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                older = {}
                start = time.time()
                for second in range(-2, 121):
                    name = time.strftime("%Y%m%d-%H%M%S", time.localtime(start + second))
                    for suffix in ("", "-2") if second % 2 else ("",):
                        older[name + suffix + "." + ext] = ("older %s%s" % (name, suffix)).encode()
                for name, content in older.items():
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(content)
                a = self.start(printfile=1, filekind=kind, sclip=1)
                taken = []
                for key in ("Print", "alt+Print"):
                    self.d.key(key)

                    def new_file():
                        names = set(os.listdir(a.save_folder)) - set(older) - set(taken)
                        if any(n.startswith(".") or n.endswith(".tmp") for n in names):
                            return None
                        return names.pop() if names else None
                    taken.append(wait_for(new_file, 30, "the capture after " + key))
                    wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
                for i, name in enumerate(taken):
                    m = re.match(r"^(\d{8}-\d{6})-(\d+)\.%s$" % ext, name)
                    self.assertTrue(m, name)
                    # The first number free when it was taken (the plain name always was not).
                    there = set(older) | set(taken[:i])
                    number = next(n for n in range(2, 100) if "%s-%d.%s" % (m.group(1), n, ext) not in there)
                    self.assertEqual(int(m.group(2)), number, name)
                    with open(os.path.join(a.save_folder, name), "rb") as f:
                        self.assertEqual(f.read(len(magic[ext])), magic[ext], name)
                for name, content in older.items():
                    with open(os.path.join(a.save_folder, name), "rb") as f:
                        self.assertEqual(f.read(), content, name)
                self.assertEqual(sorted(os.listdir(a.save_folder)), sorted(list(older) + taken))
                self.assertEqual(self.d.windows_named("^Zol ScreenShot$"), [])

    def close_error_box(self):
        box = wait_for(lambda: self.d.windows_named("^Zol ScreenShot$"), 15, "the error box")[0]
        self.d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
        self.d.key("Return")
        wait_for(lambda: not self.d.windows_named("^Zol ScreenShot$"), 15, "the error box to close")

    def error_lines(self):
        return [l for l in self.app.proc.stderr_text().splitlines() if l.startswith("Zol ScreenShot: ")]

    def test_opening_the_save_folder_says_why_it_failed(self):
        # The program finds xdg-open on its PATH: first none, then one that opens the folder
        # (it notes what it was given), then one that fails as xdg-open does without a browser.
        tools = os.path.join(self.d.log_dir, "opener-bin")
        os.makedirs(tools, exist_ok=True)
        opened = os.path.join(self.d.log_dir, "opened")
        a = self.start(env={"PATH": tools}, printfile=1, filekind=0)
        opener = os.path.join(tools, "xdg-open")
        cases = [
            (None, ["保存先フォルダを開けません。", "xdg-utils"]),
            ('printf "%s" "$1" > ' + opened, None),
            ("echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
             ["保存先フォルダを開けません。", "理由: xdg-open: no method available for opening"]),
        ]
        boxes = 0
        for script, box_says in cases:
            with self.subTest(opener=script):
                if script is not None:
                    with open(opener + ".new", "w") as f:
                        f.write("#!/bin/sh\n" + script + "\n")
                    os.chmod(opener + ".new", 0o755)
                    os.rename(opener + ".new", opener)
                a.choose("o")
                if box_says is None:
                    wait_for(lambda: os.path.exists(opened), 30, "the opener to run")
                    with open(opened) as f:
                        self.assertEqual(f.read().rstrip("/"), a.save_folder)
                    continue
                self.close_error_box()
                boxes += 1
                message = "\n".join(self.error_lines()[-1:] + [a.proc.stderr_text()])
                for part in box_says + [a.save_folder]:
                    self.assertIn(part, message)
        # One box for each failure, none for the folder that opened.
        self.assertEqual(len(self.error_lines()), boxes)


if __name__ == "__main__":
    unittest.main()
