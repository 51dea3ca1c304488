"""Qt's own dialogs speak the user's language: the printer setup opened from the settings window
under a Japanese locale carries Qt's Japanese caption, under English ones the English caption.
Qt chooses its translations from the locale variables alone, so the test needs no generated
system locale."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

SETUP_BUTTON = (384 + 40, 363 + 24)  # "プリンタ設定", inside the settings window

CASES = [
    # (locale variables, caption of the print dialog)
    ({"LANG": "ja_JP.UTF-8"}, "印刷"),
    ({"LANG": "C.UTF-8", "LC_ALL": "ja_JP.UTF-8"}, "印刷"),
    ({"LANG": "en_US.UTF-8"}, "Print"),
    ({"LANG": "C.UTF-8"}, "Print"),
]
LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")


class Translations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=True, max_seconds=400).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def start(self, variables):
        """The program under exactly these locale variables."""
        saved = dict(self.d.env)
        for name in LOCALE_VARIABLES:
            self.d.env.pop(name, None)
        self.d.env.update(variables)
        try:
            app = App(self.d)
        finally:
            self.d.env = saved
        app.wait_ready()
        return app

    def window_name(self, wid):
        """_NET_WM_NAME as text, read as bytes so that no locale of the reader is involved."""
        out = self.d.command(["xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_NAME", "8x",
                              "_NET_WM_NAME"]).decode()
        return bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]+)", out)).decode("utf-8")

    def transients_of(self, owner):
        """Managed windows that the window manager keeps above `owner` (WM_TRANSIENT_FOR)."""
        found = []
        for v in re.findall(r"0x[0-9a-f]+", self.d.root_property("_NET_CLIENT_LIST")):
            out = self.d.command(["xprop", "-id", v, "WM_TRANSIENT_FOR"], check=False).decode()
            m = re.search(r"window id # (0x[0-9a-f]+)", out)
            if m and int(m.group(1), 16) == owner:
                found.append(int(v, 16))
        return found

    def test_print_dialog_caption_follows_the_locale(self):
        for variables, caption in CASES:
            with self.subTest(variables=variables):
                app = self.start(variables)
                try:
                    settings = app.open_settings()
                    app.click_in(settings, SETUP_BUTTON)
                    dialog = wait_for(lambda: self.transients_of(settings), 15, "the print dialog")[0]
                    self.assertEqual(self.window_name(dialog), caption)
                finally:
                    app.proc.stop()
                    wait_for(lambda: not app.tray_icon(), 10, "the tray icon to go")


if __name__ == "__main__":
    unittest.main(verbosity=2)
