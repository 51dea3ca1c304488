"""The tray icon of the platform layer in a real notification area (tint2)."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni  # noqa: E402
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from probe import start_probe  # noqa: E402
from zol_app import App, SETTINGS_TITLE, TRAY_CAPTURE_ENTRIES  # noqa: E402

# The tray's place (see tray_host.TINT2_RC): 200 x 32 at the bottom right.
TRAY_AREA = (1920 - 200, 1080 - 32, 1920, 1080)


def inside(rect, area):
    return area[0] <= rect[0] < rect[2] <= area[2] and area[1] <= rect[1] < rect[3] <= area[3]


class Tray(unittest.TestCase):
    def icon_rect(self, p):
        """The icon's rectangle once it is embedded in the tray."""
        def embedded():
            m = p.ask("tray-rect", r"^tray-rect (.*)$").group(1)
            if m == "none":
                return None
            r = tuple(int(v) for v in m.split())
            return r if inside(r, TRAY_AREA) else None
        return self.d.wait_for(embedded, 10, "the icon to be embedded", interval=0.1)

    def icon_windows(self):
        r = self.d.command(["xdotool", "search", "--onlyvisible", "--class", "platform_probe"],
                           check=False)
        return r.split()

    def press(self, p, x, y, button):
        """Presses on the icon until the press is reported (the tray may still be
        docking the icon window); the report comes on the press, before any release."""
        self.d.mouse_move(x, y)
        deadline = time.monotonic() + 20
        while True:
            start = len(p.lines)
            self.d.mouse_down(button)
            try:
                # (long enough for a loaded machine; presses of one button this far apart
                # never make a double click)
                m = p.wait_line(r"^tray-press (-?\d+) (-?\d+)$", 3, start)
                return int(m.group(1)), int(m.group(2))
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise
            finally:
                self.d.mouse_up(button)

    def test_icon_lifecycle_presses_and_tray_restarts(self):
        with Desktop(tray=False) as d:
            self.d = d
            p = start_probe(d)
            # No notification area at all: other error, for add and modify alike.
            self.assertEqual(p.ask("tray-add", "^tray-add").string, "tray-add OtherError")
            self.assertEqual(p.ask("tray-modify", "^tray-modify").string, "tray-modify OtherError")

            # A tray appears: the program hears of it and can add its icon now.
            start = len(p.lines)
            d.start_tray()
            p.wait_line("^tray-recreated$", 10, start)
            self.assertEqual(p.ask("tray-add", "^tray-add").string, "tray-add Success")
            self.assertEqual(p.ask("tray-modify", "^tray-modify").string, "tray-modify Success")
            # The tray lays a new icon out in steps (its size first, then its place in the
            # row): the desktop and Qt agree once it has settled.
            def agreed():
                l, t, r, b = self.icon_rect(p)
                return (l, t, r, b) if d.tray_icon("platform_probe") == (l, t, r - l, b - t) else None
            l, t, r, b = d.wait_for(agreed, 10, "the desktop to see the icon where Qt says", interval=0.1)
            # The icon is drawn: not just the tray's flat background.
            shot = d.screenshot((l, t, r, b))
            self.assertGreater(len({shot.pixel(x, y) for x in range(shot.width)
                                    for y in range(shot.height)}), 3)

            cx, cy = (l + r) // 2, (t + b) // 2
            for button in (1, 3, 1):  # left, right, left: never a double click
                with self.subTest(button=button):
                    self.assertEqual(self.press(p, cx, cy, button), (cx, cy))

            # The middle button and the second press of a double click do nothing: after
            # them, only the marker press (right button) is reported.
            # (xdotool held up by a loaded machine for longer than the double-click time
            # makes two single clicks: the sequence is tried again then)
            for attempt in range(3):
                start = len(p.lines)
                d.command(["xdotool", "click", "2"])
                d.command(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])
                self.press(p, cx, cy, 3)
                presses = [x for x in p.lines[start:] if x.startswith("tray-press")]
                if len(presses) == 2 or attempt == 2:
                    break
            self.assertEqual(len(presses), 2, presses)  # double click's first press + marker

            # The tray restarts: notice, and the icon is back in the new tray.
            start = len(p.lines)
            d.stop_tray()
            d.start_tray()
            p.wait_line("^tray-recreated$", 10, start)
            self.assertEqual(p.ask("tray-add", "^tray-add").string, "tray-add Success")
            l, t, r, b = self.icon_rect(p)
            self.assertEqual(self.press(p, (l + r) // 2, (t + b) // 2, 3), ((l + r) // 2, (t + b) // 2))

            # Removed: the icon window goes away, modify has nothing to change.
            p.ask("tray-remove", "^tray-remove$")
            d.wait_for(lambda: not self.icon_windows(), 10, "the icon window to go")
            self.assertEqual(p.ask("tray-modify", "^tray-modify").string, "tray-modify OtherError")
            self.assertEqual(p.ask("tray-rect", "^tray-rect").string, "tray-rect none")

    def test_watching_the_tray_keeps_the_root_event_mask(self):
        with Desktop(tray=True) as d:
            self.d = d
            before = d.command(["xwininfo", "-root", "-all"]).decode()
            p = start_probe(d)
            self.assertEqual(p.ask("tray-add", "^tray-add").string, "tray-add Success")
            self.icon_rect(p)
            # The window manager's own selection on the root (SubstructureRedirect among
            # others) is untouched, and so are its keys.
            after = d.command(["xwininfo", "-root", "-all"]).decode()
            masks = lambda text: re.search(r"Someone wants these events:\s*\n((?:\s+\S.*\n)+)",
                                           text)
            self.assertIsNotNone(masks(after))
            self.assertIn("SubstructureRedirect", masks(after).group(1))
            self.assertIn("SubstructureRedirect", masks(before).group(1))


class StatusNotifierHost(unittest.TestCase):
    """An X11 panel that hosts StatusNotifierItems as well as XEmbed icons (xfce4-panel's
    notification area): with a watcher on the bus Qt shows the program's icon as an item. The
    panel shows the item's dbusmenu for the right button and asks the item for the left one;
    both buttons give the program's own menu, whose entries work."""

    MENU = TRAY_CAPTURE_ENTRIES + ["設定(S)", "保存先ﾌｫﾙﾀﾞを開く(O)", "画像ﾋﾞｭｱｰで保存先を見る(P)", "終了(X)"]

    def test_both_buttons_give_the_programs_menu(self):
        with Desktop(tray=True, session_bus=True) as d:
            watcher = sni.start_watcher(d)
            app = App(d)
            item = sni.wait_registered(watcher, timeout=60)

            # The right button: the panel reads the menu the item names and shows its entries.
            self.assertEqual(sorted(sni.menu_entries(d, item)[1]), sorted(self.MENU))
            sni.click_menu_entry(d, item, "設定(S)")
            d.wait_window(SETTINGS_TITLE, 30)
            d.key("Escape")  # the settings window's cancel: hidden, the program runs on
            wait_for(lambda: not d.windows_named(SETTINGS_TITLE), 30, "the settings window to hide")

            # The left button (Activate), and the right one of a panel that leaves the menu to
            # the item (ContextMenu): the program's menu opens at the pointer.
            d.mouse_move(d.width - 50, d.height - 16)
            for ask in (sni.activate, sni.context_menu):
                with self.subTest(ask=ask.__name__):
                    ask(d, item)
                    app.wait_menu(30)
                    d.key("Escape")
                    wait_for(lambda: not app.menu_shown(), 30, "the menu to close")

            sni.click_menu_entry(d, item, "終了(X)")
            self.assertEqual(app.end(30), 0)
            sni.wait_unregistered(watcher, item[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
