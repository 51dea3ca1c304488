"""An X11 session where the desktop holds PrintScreen, as Xfce's own screenshot tool does: a
client grabs the key before the program starts. The settings window says which key is taken,
and its button hands our keys over to Xfce's keyboard shortcuts (xfconf, channel
xfce4-keyboard-shortcuts, on a private xfconfd): the free key is bound to our command at once,
the desktop's own binding only after the user said yes to the question, and a further press
changes nothing. The bound command is what a key press runs: it captures.

The window's texts are read over AT-SPI (as a screen reader reads them); every press is a real
mouse click of xdotool on the place AT-SPI gives."""

import glob
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import A11Y_ENV, ensure_gi, texts  # noqa: E402

ensure_gi()

from processes import START_SECONDS, wait_for  # noqa: E402
from probe import start_probe  # noqa: E402
from zol_app import SETTINGS_TITLE, close_shared_app, open_shared_app  # noqa: E402

CHANNEL = "xfce4-keyboard-shortcuts"
VK_SNAPSHOT = 0x2C
HAND_OVER = "デスクトップのショートカットにする"
TAKEN = r"は他のプログラム.*が使っています"
HANDED_OVER = r"^デスクトップのショートカットに登録しました。"
KEPT = r"^デスクトップのショートカットに登録しました。(.*) はデスクトップのスクリーンショット機能のままです。$"
BOX_TITLE = r"^Zol ScreenShot$"
# The screenshot tool's binding of a stock Xfce (its system-wide defaults, where installed,
# bind Alt+PrintScreen and Shift+PrintScreen to it as well). The window key of the settings,
# Alt+Ctrl+PrintScreen, is free in the desktop.
DESKTOP_KEY = "/commands/custom/Print"
WINDOW_KEY = "/commands/custom/<Primary><Alt>Print"
DESKTOP_BINDINGS = {DESKTOP_KEY: "xfce4-screenshooter", "/commands/custom/<Primary><Alt>Delete": "xfce4-session-logout"}
INI = {"printfile": 1, "filekind": 1, "sclip": 1, "sall": 0, "sw": 1}


class Xfconf:
    """A private xfconfd on the desktop's session bus, keeping its channels in the desktop's
    XDG_CONFIG_HOME over the system-wide defaults (/etc/xdg, which it always reads); read and
    written with xfconf-query, as Xfce's tools do."""

    def __init__(self, desktop):
        self.d = desktop
        daemons = glob.glob("/usr/lib/*/xfce4/xfconf/xfconfd")
        if not daemons:
            raise FileNotFoundError("xfconfd is not installed (package xfconf)")
        self.proc = desktop.start([daemons[0]], stdin=False)
        wait_for(self.running, START_SECONDS, "xfconfd on the bus", interval=0.1)

    def running(self):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                            "org.xfce.Xfconf"], env=self.d.env, capture_output=True, timeout=30)
        if not self.proc.running():
            raise RuntimeError("xfconfd ended: " + self.proc.stderr_text()[-2000:])
        return r.stdout.strip() == b"(true,)"

    def set(self, prop, value, kind="string"):
        self.d.command(["xfconf-query", "-c", CHANNEL, "-p", prop, "-n", "-t", kind, "-s", value])

    def channel(self):
        """{property: value} of every property of the channel."""
        out = self.d.command(["xfconf-query", "-c", CHANNEL, "-l", "-v"], check=False).decode("utf-8")
        values = {}
        for line in out.splitlines():
            m = re.match(r"^(\S+)\s+(.*)$", line)
            if m:
                values[m.group(1)] = m.group(2)
        return values


class ShortcutHandOverXfce(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        open_shared_app(cls, INI, prepare=cls.prepare_desktop, app_env=dict(A11Y_ENV, XDG_CURRENT_DESKTOP="XFCE"),
                        session_bus=True)
        exe = shlex.quote(cls.app.binary)
        cls.ours = {DESKTOP_KEY: exe + " --capture-desktop", WINDOW_KEY: exe + " --capture-window"}

    @classmethod
    def prepare_desktop(cls, d):
        cls.xfconf = Xfconf(d)
        # As Xfce's key daemon leaves the channel: its own copy of the bindings in force.
        cls.xfconf.set("/commands/custom/override", "true", "bool")
        for prop, value in DESKTOP_BINDINGS.items():
            cls.xfconf.set(prop, value)
        cls.start_channel = cls.xfconf.channel()
        # The desktop's key daemon holds PrintScreen before the program starts.
        holder = start_probe(d)
        if holder.ask("grab 201 0 %d" % VK_SNAPSHOT, r"^grab 201 (ok|refused)$").group(1) != "ok":
            raise RuntimeError("the test client could not grab PrintScreen")

    @classmethod
    def tearDownClass(cls):
        close_shared_app(cls)

    # ------------------------------------------------------------ the windows
    def open_settings(self):
        r = subprocess.run([self.app.binary, "--settings"], env=self.d.env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        return self.d.a11y.wait_window(SETTINGS_TITLE, 30)

    def note_now(self, pattern):
        """The settings window's text on the keys when it matches `pattern` now, else None."""
        return self.d.a11y.window_text(SETTINGS_TITLE, pattern)

    def note(self, pattern):
        """The settings window's text on the keys, once it matches `pattern`."""
        return wait_for(lambda: self.note_now(pattern), 30, "the settings window to say %r" % pattern, interval=0.1)

    def click(self, window, label):
        """A real click on the middle of the shown button named `label`."""
        button = self.d.a11y.find(window, label)
        self.assertIsNotNone(button, "no button %r" % label)
        x, y, width, height = self.d.a11y.extents(button)
        self.d.click(x + width // 2, y + height // 2)

    def boxes(self):
        """The program's shown message boxes."""
        return [w for w in self.d.a11y.shown_windows(BOX_TITLE) if "alert" in w["role"]]

    def answer(self, box, label):
        self.click(box, label)
        wait_for(lambda: not self.boxes(), 30, "the question to close", interval=0.1)

    def reopen(self):
        """The settings window afresh, after OK, its note on the taken key shown again (the
        holder keeps PrintScreen)."""
        self.click(self.d.a11y.wait_window(SETTINGS_TITLE, 30), "OK")
        wait_for(lambda: not self.d.a11y.shown_windows(SETTINGS_TITLE), 30, "the settings window to close")
        window = self.open_settings()
        self.note(TAKEN)
        return window

    def hand_over_and_answer(self, label):
        """Presses the button in a fresh window and answers the question; returns the
        question's text once the window says the hand-over is done."""
        window = self.reopen()
        self.click(window, HAND_OVER)
        shown = wait_for(lambda: self.boxes() or self.note_now(HANDED_OVER), 30, "the question", interval=0.1)
        self.assertIsInstance(shown, list, "done without a question; the channel: %r" % self.xfconf.channel())
        box, text = shown[0], "\n".join(texts(shown[0]))
        self.answer(box, label)
        self.note(HANDED_OVER)
        return text

    def expected(self, *ours):
        """The channel as the test wrote it, with our command on the keys `ours`."""
        values = dict(self.start_channel)
        values.update({k: self.ours[k] for k in ours})
        return values

    # ------------------------------------------------------------ the cases
    def test_1_the_window_names_the_taken_key_and_nothing_changes_without_a_click(self):
        window = self.open_settings()
        text = self.note(TAKEN)
        # The program holds Alt + Ctrl + PrintScreen itself.
        self.assertEqual(re.match(r"^(.*) は他の", text).group(1).split("、"), ["PrintScreen"], text)
        self.assertIsNotNone(self.d.a11y.find(window, HAND_OVER))
        self.assertNotIn(WINDOW_KEY, self.start_channel)
        self.assertEqual(self.xfconf.channel(), self.start_channel)

    def test_2_the_free_key_is_bound_and_the_desktops_key_is_kept_without_a_yes(self):
        text = self.hand_over_and_answer("No")
        # The question names the desktop's key only, and so does the note on what stayed.
        self.assertEqual(re.search(r"機能が (.*) を使っています", text).group(1).split("、"), ["Print"], text)
        self.assertEqual(self.xfconf.channel(), self.expected(WINDOW_KEY))
        self.assertEqual(re.match(KEPT, self.note(KEPT)).group(1).split("、"), ["Print"])

    def test_3_yes_gives_the_desktops_key_to_our_command(self):
        self.hand_over_and_answer("Yes")
        self.assertEqual(self.xfconf.channel(), self.expected(WINDOW_KEY, DESKTOP_KEY))
        self.note(HANDED_OVER + "$")  # nothing stayed with the desktop's tool
        # What Xfce runs for the key captures (its key daemon splits the line as a shell does).
        self.app.clear_files()
        r = subprocess.run(shlex.split(self.ours[DESKTOP_KEY]), env=self.d.env, capture_output=True,
                           timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        self.app.wait_file("bmp")
        self.assertEqual(len(self.app.files()), 1, self.app.files())
        wait_for(lambda: not self.app.preview_shown(), 30, "the preview to close")

    def test_4_a_further_press_asks_nothing_and_changes_nothing(self):
        before = self.xfconf.channel()
        self.click(self.reopen(), HAND_OVER)
        # Done once the note says so; a question would have come before.
        shown = wait_for(lambda: self.boxes() or self.note_now(HANDED_OVER), 30, "the hand-over", interval=0.1)
        if isinstance(shown, list):
            self.fail("asked again: %r" % texts(shown[0]))
        self.assertEqual(self.xfconf.channel(), before)

    def test_5_the_end_of_the_program_gives_xfce_its_keys_back(self):
        # What the hand-over wrote is lent: 終了 (here --quit) puts the screenshot tool's
        # command back and removes the entries it added, so nothing runs a missing program.
        r = subprocess.run([self.app.binary, "--quit"], env=self.d.env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode("utf-8", "replace"))
        self.assertEqual(self.app.end(30), 0)
        self.assertEqual(self.xfconf.channel(), self.start_channel)


if __name__ == "__main__":
    unittest.main()
