"""The resident program's life on a real desktop: silent start, tray icon after two
seconds, one instance, the settings window from the tray menu, Exit and SIGTERM; a second
start where no tray runs, and the menu entry's 終了."""

import configparser
import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from probe import start_probe  # noqa: E402
from zol_app import (App, INI_KEYS, OK_BUTTON, CANCEL_BUTTON, C_REVERSE, SETTINGS_TITLE,  # noqa: E402
                     PREVIEW_TITLE, read_ini_pairs, rg_all, rg_filekind, rg_pintfile)

VK_SNAPSHOT, MOD_ALT, MOD_CONTROL, MOD_SHIFT = 0x2C, 1, 2, 4
MENU_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                          "jp.zol.ScreenShot.desktop")
BUS_NAME = "jp.zol.ScreenShot"
VIEWER_TITLE = r"^Zol VariduRozu2  ImageViewer$"


class Lifecycle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=True).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.apps = []
        for folder in (self.d.config_home, os.path.join(self.d.documents, "Zol ScreenShot Files")):
            if os.path.isdir(folder):
                for f in os.listdir(folder):
                    os.unlink(os.path.join(folder, f))

    def tearDown(self):
        for a in self.apps:
            a.proc.stop()

    def start(self, ini=None):
        a = App(self.d, ini)
        self.apps.append(a)
        return a

    def assert_keys_free(self, *combos):
        """Another client can grab each (modifiers, virtual key) combination."""
        p = start_probe(self.d)
        try:
            for i, (mods, vk) in enumerate(combos):
                self.assertEqual(p.ask("grab %d %d %d" % (200 + i, mods, vk), r"^grab \d+ (ok|refused)$").group(1),
                                 "ok", "combination %d+%#x still held" % (mods, vk))
        finally:
            p.stop()

    def test_silent_start_tray_icon_second_instance_and_sigterm(self):
        a = self.start({"printfile": 1, "filekind": 1})
        # The first two seconds: no window, no icon, and PrintScreen does not reach it.
        time.sleep(0.7)
        self.d.key("Print")
        while time.monotonic() - a.started < 1.6:
            self.assertEqual(self.d.windows_named("Zol"), [])
            self.assertIsNone(a.tray_icon())
            time.sleep(0.1)
        a.wait_ready()
        self.assertGreaterEqual(time.monotonic() - a.started, 2.0)
        self.assertEqual(a.files(), [])
        self.assertEqual(self.d.windows_named("Zol"), [])
        # Now it captures.
        self.d.key("Print")
        a.wait_file("bmp")

        # A second instance ends at once with 0 and shows nothing.
        second = self.d.run([a.binary])
        self.assertEqual(second.wait(10), 0)
        self.assertEqual(self.d.windows_named("Zol"), [])
        self.assertTrue(a.proc.running())

        # A copy under another file name is an instance of its own.
        other = os.path.join(self.d.root, "zol-screenshot-copy")
        shutil.copy(a.binary, other)
        library = os.path.join(os.path.dirname(a.binary), "libzol-screenshot.so")
        shutil.copy(library, self.d.root)  # the program the command loads lies beside it
        copy = self.d.run([other])
        wait_for(lambda: len(a.tray_icons()) == 2 or not copy.running(), 15, "the copy's tray icon")
        self.assertTrue(copy.running())
        copy.signal(signal.SIGTERM)
        self.assertEqual(copy.wait(10), 0)

        # SIGTERM: the same exit steps as Exit, code 0, icon gone, hotkeys free.
        a.proc.signal(signal.SIGTERM)
        self.assertEqual(a.end(), 0)
        self.assertIsNone(a.tray_icon())
        self.assert_keys_free((0, VK_SNAPSHOT), (MOD_ALT, VK_SNAPSHOT), (MOD_SHIFT, VK_SNAPSHOT))

    def test_settings_from_the_tray_menu_ok_cancel_and_exit(self):
        a = self.start()
        wid = a.open_settings()
        self.assertEqual(self.d.window_title(wid), "Zol VariduRozu2.5")
        self.assertEqual(self.d.window_geometry(wid)[2:], (756, 446))
        self.assertFalse(os.path.exists(a.ini_path))

        # Cancel puts the controls back and writes nothing.
        a.click_in(wid, C_REVERSE)
        a.click_in(wid, CANCEL_BUTTON)
        wait_for(lambda: not self.d.windows_named(SETTINGS_TITLE), 15, "the window to hide")
        self.assertFalse(os.path.exists(a.ini_path))

        # OK writes the keys in order and applies them: Ctrl+PrintScreen, BMP, inverted.
        wid = a.open_settings()
        a.click_in(wid, C_REVERSE)
        a.click_in(wid, rg_pintfile(1))
        a.click_in(wid, rg_filekind(1))
        a.click_in(wid, rg_all(1))
        a.click_in(wid, OK_BUTTON)
        wait_for(lambda: not self.d.windows_named(SETTINGS_TITLE), 15, "the window to hide")
        wait_for(lambda: os.path.exists(a.ini_path), 15, "zerid.ini")
        self.assertEqual(read_ini_pairs(a.ini_path),
                         list(zip(INI_KEYS, ["1", "0", "1", "0", "0", "1", "1", "0"])))

        # The old combination is released, the new one captures.
        self.assert_keys_free((0, VK_SNAPSHOT))
        self.d.key("ctrl+Print")
        a.wait_file("bmp")

        # Exit from the menu (opened with the right button): code 0, icon removed, hotkeys free.
        a.choose("x", button=3)
        self.assertEqual(a.end(), 0)
        self.assertIsNone(a.tray_icon())
        self.assert_keys_free((MOD_CONTROL, VK_SNAPSHOT), (MOD_ALT, VK_SNAPSHOT), (MOD_SHIFT, VK_SNAPSHOT))

    def test_icon_follows_the_notification_area(self):
        # No tray at start: the program runs on with its hotkeys and adds the icon once a
        # tray appears; a restarted tray gets it again.
        self.d.stop_tray()
        try:
            a = self.start({"printfile": 1, "filekind": 1, "sclip": 1})
            # The hotkeys come two seconds after the start (later on a loaded machine):
            # pressed until one press captures.
            def captured():
                self.d.key("Print")
                try:
                    return a.wait_file("bmp", timeout=2)
                except TimeoutError:
                    return None
            wait_for(captured, 30, "a capture without a tray", interval=0)
            self.assertIsNone(a.tray_icon())
        finally:
            self.d.start_tray()
        a.wait_ready()
        self.d.stop_tray()
        self.d.start_tray()
        a.wait_ready()
        self.assertTrue(a.proc.running())
        a.open_menu()
        self.d.key("Escape")

    def test_close_box_only_hides(self):
        a = self.start()
        wid = a.open_settings()
        self.d.command(["xdotool", "windowclose", str(wid)], check=False)
        self.d.key("alt+F4")
        wait_for(lambda: not self.d.windows_named(SETTINGS_TITLE), 15, "the window to hide")
        time.sleep(0.3)
        self.assertTrue(a.proc.running())
        self.assertIsNotNone(a.tray_icon())

    def test_settings_come_back_where_left_and_out_of_the_minimised_state(self):
        a = self.start()
        wid = a.open_settings()
        first = self.d.window_geometry(wid)
        self.d.command(["xdotool", "windowmove", str(wid), "300", "200"])
        moved = wait_for(lambda: (lambda g: g if g[:2] != first[:2] else None)(self.d.window_geometry(wid)),
                         5, "the window to move")
        self.d.key("Escape")
        wait_for(lambda: not self.d.windows_named(SETTINGS_TITLE), 15, "the window to hide")
        wid = a.open_settings()
        self.assertEqual(self.d.window_geometry(wid), moved)
        # Minimised (openbox offers it), the window comes back through the tray menu.
        self.d.command(["xdotool", "windowminimize", str(wid)])
        wait_for(lambda: not self.d.windows_named(SETTINGS_TITLE), 15, "the window to minimise")
        a.open_settings()
        # (openbox animates the way back from the minimised state)
        wait_for(lambda: self.d.window_geometry(wid) == moved, 15, "the window back at %r" % (moved,))


class MenuEntry(unittest.TestCase):
    """The menu entry's actions."""

    def test_menu_entry_has_quit_after_the_other_actions(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(MENU_ENTRY, encoding="utf-8")
        self.assertEqual(entry["Desktop Entry"]["Actions"],
                         "capture-desktop;capture-window;capture-region;capture-last-region;settings;"
                         "viewer;quit;")
        self.assertEqual(entry["Desktop Action capture-region"]["Name[ja]"], "範囲を指定して取り込む")
        self.assertEqual(entry["Desktop Action capture-region"]["Exec"], "zol-screenshot --capture-region")
        self.assertEqual(entry["Desktop Action capture-last-region"]["Name[ja]"], "前回の範囲で取り込む")
        self.assertEqual(entry["Desktop Action capture-last-region"]["Exec"],
                         "zol-screenshot --capture-last-region")
        self.assertEqual(entry["Desktop Action quit"]["Name[ja]"], "終了")
        self.assertEqual(entry["Desktop Action quit"]["Exec"], "zol-screenshot --quit")


class SecondStart(unittest.TestCase):
    """On a desktop with a session bus: a second start opens the settings window where no tray
    runs (the program is seen nowhere else) and shows nothing where the tray has its icon; the
    menu entry's 終了 ends the program."""

    def takes_requests(self, d):
        out = d.command(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                         "string:" + BUS_NAME], check=False).decode()
        return "boolean true" in out

    def menu_entry_action(self, name):
        """The Exec= of the menu entry's action `name`, run by the program under test."""
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(MENU_ENTRY, encoding="utf-8")
        command = entry["Desktop Action " + name]["Exec"].split()
        self.assertEqual(command[0], "zol-screenshot")
        return [os.environ["ZOL_BINARY"]] + command[1:]

    def test_second_start_with_and_without_a_tray(self):
        for tray in (False, True):
            with self.subTest(tray=tray), Desktop(tray=tray, session_bus=True) as d:
                a = App(d, {"printfile": 1, "filekind": 1})
                try:
                    wait_for(lambda: self.takes_requests(d), 30, "the program to take requests")
                    second = d.run([a.binary])
                    self.assertEqual(second.wait(30), 0)
                    if tray:
                        a.wait_ready()
                        # Requests are served in order: once the viewer asked for after the
                        # second start is up, the second start has been served.
                        self.assertEqual(d.run([a.binary, "--viewer"]).wait(30), 0)
                        d.wait_window(VIEWER_TITLE, 20)
                        self.assertEqual(d.windows_named(SETTINGS_TITLE), [],
                                         "a second start showed the settings window beside the tray icon")
                    else:
                        d.wait_window(SETTINGS_TITLE, 20)
                        self.assertIsNone(a.tray_icon())
                    self.assertTrue(a.proc.running())
                    # The menu entry's 終了, with windows open.
                    self.assertEqual(d.run(self.menu_entry_action("quit")).wait(30), 0)
                    self.assertEqual(a.end(), 0)
                    wait_for(lambda: not self.takes_requests(d), 15, "the program's name to go")
                finally:
                    a.proc.stop()


if __name__ == "__main__":
    unittest.main()
