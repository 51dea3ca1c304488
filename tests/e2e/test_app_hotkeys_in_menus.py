"""Hotkeys while the program itself holds the keyboard: with its tray menu open (Qt grabs the
keyboard for it, so the passive grab does not fire and the press reaches the menu instead) a
press of a hotkey still captures, once, and the picture shows the open menu; with the settings
window focused the same."""

import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from processes import wait_for  # noqa: E402
from zol_app import close_shared_app, open_shared_app  # noqa: E402

BACKGROUND = (0x30, 0x40, 0x60)


class HotkeysInMenus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # BMP files, no clipboard: the file is the screen as it was.
        open_shared_app(cls, {"printfile": 1, "filekind": 1, "sclip": 1}, tray=True,
                        prepare=lambda d: d.command(["xsetroot", "-solid", "#%02x%02x%02x" % BACKGROUND]))

    @classmethod
    def tearDownClass(cls):
        close_shared_app(cls)

    def setUp(self):
        if os.path.isdir(self.app.save_folder):
            shutil.rmtree(self.app.save_folder)
        os.makedirs(self.app.save_folder)

    def tearDown(self):
        self.assertTrue(self.app.proc.running(), self.app.proc.stderr_text()[-2000:])

    # ------------------------------------------------------------ helpers
    def menu_rect(self):
        """(left, top, right, bottom) of the open tray menu, or None."""
        tree = self.app.window_tree()
        for wid, w, h, x, y in re.findall(
                r'(0x[0-9a-f]+) "Zol ScreenShot": \("[^"]*" "Zol ScreenShot"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+'
                r'\s+\+(-?\d+)\+(-?\d+)', tree):
            w, h, x, y = int(w), int(h), int(x), int(y)
            if w > 60 and h > 40 and "IsViewable" in self.d.command(["xwininfo", "-id", wid],
                                                                     check=False).decode():
                return (x, y, x + w, y + h)
        return None

    @staticmethod
    def share_of_background(picture):
        pixels = [picture.pixel(x, y) for y in range(picture.height) for x in range(picture.width)]
        return sum(1 for p in pixels if p == BACKGROUND) / len(pixels)

    def one_capture(self):
        """The one capture file of a press, once the job has ended (preview gone)."""
        path = self.app.wait_file("bmp")
        wait_for(lambda: not self.app.preview_shown(), 15, "the preview to go")
        self.assertEqual(len(self.app.files()), 1, self.app.files())
        with open(path, "rb") as f:
            return self.d.to_picture(f.read())

    # ------------------------------------------------------------ tests
    def test_hotkeys_with_the_tray_menu_open_capture_the_menu(self):
        # With nothing of the program active, the active-window key captures the desktop too.
        # A menu closes on the Alt key (as menus do), so only the plain key's picture can
        # show it; the capture runs for both.
        for keys, menu_in_picture in (("Print", True), ("alt+Print", False)):
            with self.subTest(keys=keys):
                self.setUp()
                self.d.mouse_move(5, 5)
                self.app.open_menu()
                rect = wait_for(self.menu_rect, 10, "the menu's place")
                # Drawn: the menu covers the background.
                wait_for(lambda: self.share_of_background(self.d.screenshot(rect)) < 0.1, 10,
                         "the menu drawn")
                self.d.key(keys)
                picture = self.one_capture()
                self.assertEqual((picture.width, picture.height), (self.d.width, self.d.height))
                if menu_in_picture:
                    self.assertLess(self.share_of_background(picture.crop(*rect)), 0.1,
                                    "the capture shows the open menu")
                # Beside the menu the capture is the bare background.
                self.assertGreater(self.share_of_background(picture.crop(0, 0, 200, 200)), 0.99)
                if self.menu_rect():
                    self.d.key("Escape")
                wait_for(lambda: not self.menu_rect(), 10, "the menu to close")

    def test_print_with_the_settings_window_focused(self):
        settings = self.app.open_settings()
        wait_for(lambda: self.d.active_window() == settings, 10, "the settings window focused")
        self.d.key("Print")
        self.one_capture()
        self.d.key("Escape")  # Cancel
        wait_for(lambda: not self.d.windows_named(r"^Zol VariduRozu2\.5$"), 10,
                 "the settings window to hide")


if __name__ == "__main__":
    unittest.main(verbosity=2)
