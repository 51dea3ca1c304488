"""The tray icon in a Wayland session (headless sway): a StatusNotifierItem that registers with
the panel's watcher, whose menu the panel shows for both buttons and whose entries work (the
delayed one with the countdown drawn at the output's bottom right meanwhile); a plain
click asked of the item by a panel that does not show the menu for it opens the settings; 終了
ends the program and takes the icon away. Without any panel the program runs on, and its
windows are reached through the command line. The item's picture is the program's icon."""

import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni  # noqa: E402
from picture import bmp_size  # noqa: E402
from processes import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402
from zol_app import TRAY_CAPTURE_ENTRIES  # noqa: E402

BUS_NAME = "jp.zol.ScreenShot"
SETTINGS_TITLE = "Zol VariduRozu2.5"
VIEWER_TITLE = "Zol VariduRozu2  ImageViewer"
PREVIEW_TITLE = "Zol VariduRozu2"
COUNTDOWN_TITLE = "Zol ScreenShot - 取り込みの待ち時間"
OVERLAY_TITLE = "Zol ScreenShot region"
# The picture the program's icon is made from (its resource :/icons/zol48.png).
ICON_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "zol48.png")
VIEWER_ENTRY = "画像ﾋﾞｭｱｰで保存先を見る(P)"
MENU = TRAY_CAPTURE_ENTRIES + ["設定(S)", "保存先ﾌｫﾙﾀﾞを開く(O)", VIEWER_ENTRY, "終了(X)"]


class WaylandTray(unittest.TestCase):
    def setUp(self):
        # (pointer: also a keyboard that stays, so that wtype's Esc reaches the overlay)
        self.d = SwayDesktop(programs={"watcher": sni.WATCHER}, pointer=True).__enter__()
        self.addCleanup(self.d.close)

    def shown(self, title):
        return any(w.get("name") == title for w in windows(self.d.tree()))

    def request(self, option):
        self.d.command([os.environ["ZOL_BINARY"], option])

    def test_icon_and_menu_through_the_watcher(self):
        watcher = sni.start_watcher(self.d, self.d.programs["watcher"])
        app = self.d.start_program()
        item = sni.wait_registered(watcher, timeout=60)
        self.assertIn("Zol ScreenShot", sni.item_property(self.d, item, "ToolTip"))
        # The item is a menu: the panel shows the menu for the left button as for the right.
        self.assertEqual(sni.item_property(self.d, item, "ItemIsMenu"), "(<true>,)")
        self.assertEqual(sorted(sni.menu_entries(self.d, item)[1]), sorted(MENU))
        self.check_icon_pixels(item)

        sni.click_menu_entry(self.d, item, "設定(S)")
        wait_for(lambda: self.shown(SETTINGS_TITLE), 30, "the settings window")
        self.d.swaymsg("[title=\"^%s$\"] kill" % SETTINGS_TITLE)  # the close button: hidden only
        wait_for(lambda: not self.shown(SETTINGS_TITLE), 30, "the settings window hidden")
        self.assertTrue(app.running())

        sni.activate(self.d, item)
        wait_for(lambda: self.shown(SETTINGS_TITLE), 30, "the settings window after a click on the icon")

        sni.click_menu_entry(self.d, item, "終了(X)")
        self.assertEqual(app.wait(30), 0)
        sni.wait_unregistered(watcher, item[0])

    def test_the_menus_captures_through_the_panel(self):
        """The capture entries, clicked as a panel clicks them over the item's dbusmenu: the
        whole desktop at once, and after the submenu's 3 seconds, with the countdown window
        shown meanwhile and no file before its end; the window; the region's overlay, and the
        last region's (none kept: the overlay), each left with Esc."""
        save_folder = os.path.join(self.d.documents, "Zol ScreenShot Files")
        with open(os.path.join(self.d.config_home, "zerid.ini"), "w") as f:
            f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n")
        self.d.give_to_user(self.d.home)
        watcher = sni.start_watcher(self.d, self.d.programs["watcher"])
        self.d.start_program()
        item = sni.wait_registered(watcher, timeout=60)

        def files():
            return [p for p in glob.glob(os.path.join(save_folder, "*"))]

        def one_bmp():
            found = files()
            return found if len(found) == 1 and found[0].endswith(".bmp") else None

        sni.click_menu_entry(self.d, item, "デスクトップ画面全体を取り込む")
        os.unlink(wait_for(one_bmp, 30, "the capture of デスクトップ画面全体を取り込む")[0])
        wait_for(lambda: not self.shown(PREVIEW_TITLE), 30, "the preview to close")

        # The countdown is a layer surface, which sway's tree does not list: grim's pictures
        # show it, at the output's bottom right.
        before = wait_for(self.still_picture, 30, "the screen still after the preview")

        def countdown_drawn():
            box = before.changed_box(self.d.grim_picture())
            return box if box and box[2] > self.d.width - 64 and box[3] > self.d.height - 64 else None

        sni.click_menu_entry(self.d, item, "3 秒後にデスクトップ画面全体を取り込む")
        box = wait_for(countdown_drawn, 30, "the countdown drawn at the bottom right")
        self.assertEqual(files(), [], "a file before the countdown ended")
        wait_for(one_bmp, 30, "the capture after the countdown")
        self.assertIsNone(self.d.grim_picture().crop(*box).first_difference(before.crop(*box)),
                          "the countdown still shown after the capture")
        self.assertFalse(self.shown(COUNTDOWN_TITLE), "the countdown is a window of sway's")
        os.unlink(one_bmp()[0])
        wait_for(lambda: not self.shown(PREVIEW_TITLE), 30, "the preview to close")

        # The window capture takes the focused window: here none, so the whole output.
        sni.click_menu_entry(self.d, item, "アクティブウィンドウを取り込む")
        shot = wait_for(one_bmp, 30, "the capture of アクティブウィンドウを取り込む")[0]
        self.assertEqual(bmp_size(shot), (self.d.width, self.d.height), "not the whole output")
        os.unlink(shot)
        wait_for(lambda: not self.shown(PREVIEW_TITLE), 30, "the preview to close")

        # The region's overlay, and the last region's where none is kept yet; Esc each.
        for entry in ("範囲を指定して取り込む", "前回の範囲で取り込む"):
            sni.click_menu_entry(self.d, item, entry)
            # (the keys go to it once sway has made it full-screen and focused)
            wait_for(lambda: any(w.get("name") == OVERLAY_TITLE and w["focused"] and w.get("fullscreen_mode") == 1
                                 for w in windows(self.d.tree())), 30, "the overlay of %s focused" % entry)
            self.d.command(["wtype", "-k", "Escape"])
            wait_for(lambda: not self.shown(OVERLAY_TITLE), 30, "the overlay gone after Esc (%s)" % entry)
        self.assertEqual(files(), [], "a file after Esc")

    def still_picture(self):
        """grim's picture of the output once two in a row are equal, else None."""
        first = self.d.grim_picture()
        return first if first.first_difference(self.d.grim_picture()) is None else None

    def test_the_panels_activation_token_is_taken_before_each_click(self):
        """A panel hands the item an activation token before the clicks it passes on (GNOME's
        AppIndicator host before Activate and before a menu entry's Event, Plasma's tray before
        Activate), so that the window the click opens may come to the front.
        The item answers the call, and the program's Qt says nothing of a call it could not
        handle."""
        watcher = sni.start_watcher(self.d, self.d.programs["watcher"])
        app = self.d.start_program()
        item = sni.wait_registered(watcher, timeout=60)
        clicks = (("a click on the icon", lambda: sni.activate(self.d, item)),
                  ("設定(S) in the menu", lambda: sni.click_menu_entry(self.d, item, "設定(S)")))
        for n, (what, click) in enumerate(clicks, 1):
            with self.subTest(click=what):
                try:
                    sni.provide_activation_token(self.d, item, "tok-%d" % n)
                except RuntimeError as e:
                    self.fail("the item did not take the activation token before %s: %s" % (what, e))
                click()
                wait_for(lambda: self.shown(SETTINGS_TITLE), 30, "the settings window after %s" % what)
                self.d.swaymsg("[title=\"^%s$\"] kill" % SETTINGS_TITLE)
                wait_for(lambda: not self.shown(SETTINGS_TITLE), 30, "the settings window hidden")
        warnings = [line for line in app.stderr_text().splitlines() if "ProvideXdgActivationToken" in line]
        self.assertEqual(warnings, [], "Qt's warnings of the token's calls on the program's stderr")

    def test_a_changed_menu_is_announced_to_the_panel(self):
        """The viewer's entry is disabled while the viewer is open: a panel that keeps a copy
        of the menu is told (LayoutUpdated), and the new layout says so."""
        watcher = sni.start_watcher(self.d, self.d.programs["watcher"])
        self.d.start_program()
        item = sni.wait_registered(watcher, timeout=60)
        self.assertTrue(sni.menu_entry_enabled(self.d, item, VIEWER_ENTRY))
        monitor = sni.watch_menu(self.d, item)
        heard = len(monitor.lines)
        sni.click_menu_entry(self.d, item, VIEWER_ENTRY)
        wait_for(lambda: self.shown(VIEWER_TITLE), 30, "the viewer")
        try:
            monitor.wait_line(r"com\.canonical\.dbusmenu\.(LayoutUpdated|ItemsPropertiesUpdated)", timeout=30,
                              start=heard)
        except TimeoutError as e:
            self.fail("the panel was never told that the menu changed when the viewer opened: %s" % e)
        self.assertFalse(sni.menu_entry_enabled(self.d, item, VIEWER_ENTRY),
                         "the viewer's entry still enabled while the viewer is open")

    def check_icon_pixels(self, item):
        """The item's 48-pixel picture is the program's icon (A,R,G,B): alpha exact, colours
        exact where opaque and within the rounding of premultiplied alpha where not (a
        QPixmap keeps its colours multiplied by alpha); nothing where transparent."""
        pixmaps = sni.icon_pixmaps(self.d, item)
        self.assertIn(48, pixmaps, "no 48-pixel picture among the item's sizes %r" % sorted(pixmaps))
        width, height, argb = pixmaps[48]
        self.assertEqual((width, height), (48, 48))
        rgba = self.d.command(["convert", ICON_FILE, "-depth", "8", "rgba:-"])
        self.assertEqual(len(argb), len(rgba), "the 48-pixel picture's size in bytes")
        wrong = []
        for i in range(0, len(rgba), 4):
            a, r, g, b = argb[i:i + 4]
            want = (rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2])
            slack = 0 if want[0] == 255 else -(-255 // max(want[0], 1))
            if a != want[0] or (a and any(abs(x - y) > slack for x, y in zip((r, g, b), want[1:]))):
                wrong.append((i // 4, (a, r, g, b), want))
        if wrong:
            n, got, want = wrong[0]
            self.fail("%d of the icon's pixels differ from %s; the first at %d,%d: A,R,G,B %s, want %s"
                      % (len(wrong), ICON_FILE, n % 48, n // 48, got, want))

    def test_without_a_panel_the_windows_are_reached_by_command(self):
        app = self.d.start_program()
        wait_for(lambda: self.d.bus_has(BUS_NAME), 60, "the program on the session bus")
        self.request("--settings")
        wait_for(lambda: self.shown(SETTINGS_TITLE), 30, "the settings window")
        self.request("--viewer")
        wait_for(lambda: self.shown(VIEWER_TITLE), 30, "the viewer")
        self.request("--quit")
        self.assertEqual(app.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
