"""Windows the program owns stay above their owner under the window manager: the modal viewer
over the settings window however the two were opened, and activating a window that a modal
window blocks brings the modal window up with the focus, also on a desktop without a window
manager, where nothing but the program itself passes the focus on."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App, SAVE_FOLDER, SETTINGS_TITLE, close_shared_app, open_shared_app  # noqa: E402

VIEWER_TITLE = r"^Zol VariduRozu2  ImageViewer$"
SETUP_BUTTON = (384 + 40, 363 + 24)  # "プリンタ設定", inside the settings window


class OwnedWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Captures go to BMP files (a failing write gives the error box).
        open_shared_app(cls, {"printfile": 1, "filekind": 1, "sclip": 1}, tray=True,
                        prepare=lambda d: os.makedirs(os.path.join(d.documents, SAVE_FOLDER),
                                                      exist_ok=True))

    @classmethod
    def tearDownClass(cls):
        close_shared_app(cls)

    def tearDown(self):
        self.assertTrue(self.app.proc.running(), self.app.proc.stderr_text()[-2000:])
        # Back to nothing shown: the viewer closed, then the settings window hidden, each by
        # the window manager's close request (Alt+F4 on the window once it has the focus).
        for title in (VIEWER_TITLE, SETTINGS_TITLE):
            for attempt in range(3):
                for wid in self.d.windows_named(title):
                    self.d.command(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
                    self.d.key("alt+F4")
                try:
                    wait_for(lambda: not self.d.windows_named(title), 15, "%r to close" % title)
                    break
                except TimeoutError:
                    if attempt == 2:
                        raise

    # ------------------------------------------------------------ helpers
    def stacking(self):
        """Managed client windows, bottom to top, as the window manager stacks them."""
        text = self.d.root_property("_NET_CLIENT_LIST_STACKING")
        return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", text)]

    def focused(self):
        out = self.d.command(["xdotool", "getactivewindow"], check=False).decode().strip()
        return int(out) if out.isdigit() else None

    def choose(self, key):
        self.d.mouse_move(5, 5)  # every trip to the tray icon starts from elsewhere
        self.app.choose(key)

    def wait_on_top(self, upper, lower, what):
        """Waits until `upper` is stacked above `lower` and has the focus."""
        def holds():
            order = self.stacking()
            return (upper in order and lower in order and order.index(upper) > order.index(lower)
                    and self.focused() == upper)
        try:
            wait_for(holds, 10, what)
        except TimeoutError:
            self.fail("%s: stacking %r, focus %r (upper %d, lower %d)"
                      % (what, self.stacking(), self.focused(), upper, lower))

    # ------------------------------------------------------------ tests
    def test_settings_chosen_while_the_viewer_is_open_from_the_hidden_window(self):
        self.choose("p")
        viewer = wait_for(lambda: self.d.windows_named(VIEWER_TITLE), 10, "the viewer")[0]
        # With another window in front, 設定 brings the viewer up (it blocks the settings
        # window), and the settings window, which would ignore every click, stays hidden.
        proc, other = self.d.open_message_window("Zol owned windows test", "+600+300")
        try:
            for attempt in ("first", "again"):
                self.d.command(["xdotool", "windowactivate", "--sync", str(other)], check=False)
                self.wait_on_top(other, viewer, "the other window in front of the viewer (%s)" % attempt)
                self.choose("s")
                self.wait_on_top(viewer, other, "the viewer brought to the front by 設定 (%s)" % attempt)
                self.assertEqual(self.d.windows_named(SETTINGS_TITLE), [],
                                 "the blocked settings window was shown (%s)" % attempt)
        finally:
            proc.stop()

    def test_settings_chosen_while_open_behind_the_viewer(self):
        settings = self.app.open_settings()
        # The window manager's focus settles first (a focus change closes an open popup menu).
        wait_for(lambda: self.focused() == settings, 10, "the settings window focused")
        self.choose("p")
        viewer = wait_for(lambda: self.d.windows_named(VIEWER_TITLE), 10, "the viewer")[0]
        self.wait_on_top(viewer, settings, "the viewer above the settings window")
        self.choose("s")
        self.wait_on_top(viewer, settings, "the viewer above the settings window after 設定")

    def test_print_dialog_stays_above_the_settings_window(self):
        settings = self.app.open_settings()
        wait_for(lambda: self.focused() == settings, 10, "the settings window focused")
        self.app.click_in(settings, SETUP_BUTTON)
        dialog = wait_for(lambda: self.transients_of(settings), 15, "the print dialog")[0]
        self.wait_on_top(dialog, settings, "the print dialog above the settings window")
        self.d.command(["xdotool", "windowactivate", str(settings)], check=False)
        self.wait_on_top(dialog, settings, "the print dialog above the settings window after activating it")
        self.d.key("Escape")  # closes the dialog, which has the focus
        wait_for(lambda: dialog not in self.stacking(), 10, "the print dialog to close")

    def test_error_box_stays_above_the_settings_window(self):
        settings = self.app.open_settings()
        wait_for(lambda: self.focused() == settings, 10, "the settings window focused")
        # The save folder exists when the program starts; a plain file takes its place now.
        folder = self.app.save_folder
        shutil.rmtree(folder)
        with open(folder, "w") as f:
            f.write("not a folder")
        try:
            self.d.key("Print")
            box = wait_for(lambda: self.transients_of(settings), 15, "the error box")[0]
            self.wait_on_top(box, settings, "the error box above the settings window")
            self.d.command(["xdotool", "windowactivate", str(settings)], check=False)
            self.wait_on_top(box, settings, "the error box above the settings window after activating it")
            self.d.key("Return")  # the box has the focus: OK
            wait_for(lambda: box not in self.stacking(), 10, "the error box to close")
        finally:
            os.unlink(folder)
            os.mkdir(folder)

    def transients_of(self, owner):
        """Managed windows with WM_TRANSIENT_FOR `owner`."""
        found = []
        for wid in self.stacking():
            out = self.d.command(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], check=False).decode()
            m = re.search(r"window id # (0x[0-9a-f]+)", out)
            if m and int(m.group(1), 16) == owner:
                found.append(wid)
        return found



class OwnedWindowsWithoutAWindowManager(unittest.TestCase):
    """No window manager: a window gets the focus only when a program sets it."""

    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(wm=False, tray=False, session_bus=True).__enter__()
        try:
            os.makedirs(os.path.join(cls.d.documents, SAVE_FOLDER), exist_ok=True)
            cls.app = App(cls.d, {"printfile": 1, "filekind": 1, "sclip": 1})
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        close_shared_app(cls)

    def request(self, option):
        """The program's request command, without a display; its exit status."""
        env = {k: v for k, v in self.d.env.items() if k != "DISPLAY"}
        return subprocess.run([os.environ["ZOL_BINARY"], option], env=env, capture_output=True,
                              timeout=30).returncode

    def focused(self):
        out = self.d.command(["xdotool", "getwindowfocus"], check=False).decode().strip()
        return int(out) if out.isdigit() else None

    def focus(self, wid):
        self.d.command(["xdotool", "windowfocus", str(wid)])

    def test_focusing_the_blocked_settings_window_passes_the_focus_to_the_viewer(self):
        # The program takes requests once its interface is offered (with its hotkeys).
        wait_for(lambda: self.request("--settings") == 0, 30, "the program to take requests")
        settings = self.d.wait_window(SETTINGS_TITLE, 15)
        self.assertEqual(self.request("--viewer"), 0)
        viewer = self.d.wait_window(VIEWER_TITLE, 15)
        # The focus elsewhere first, on a window of another program.
        proc, other = self.d.open_message_window("Zol focus elsewhere", "+900+600")
        try:
            for target, expected in ((other, other), (settings, viewer), (other, other), (settings, viewer)):
                self.focus(target)
                try:
                    wait_for(lambda: self.focused() == expected, 10,
                             "the focus on %d after focusing %d" % (expected, target))
                except TimeoutError:
                    self.fail("focusing %d left the focus on %r, not on %d (settings %d, viewer %d)"
                              % (target, self.focused(), expected, settings, viewer))
        finally:
            proc.stop()
        self.assertTrue(self.app.proc.running(), self.app.proc.stderr_text()[-2000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
