"""Delayed captures by the real program on X11: the countdown window before the picture and
never in it, the window active at the end, キャンセル, requests during a countdown, bad
delays on the command line; and the captures of the tray menu."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from picture import bmp_size  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App, SETTINGS_TITLE, remove_save_folder  # noqa: E402

COUNTDOWN_TITLE = r"^Zol ScreenShot - 取り込みの待ち時間$"
NAME = INTERFACE = "jp.zol.ScreenShot"
OBJECT_PATH = "/jp/zol/ScreenShot"
EXIT_USAGE = 2


class Delay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=True, session_bus=True).__enter__()
        # Two windows of different sizes, away from the countdown (bottom right) and the
        # preview (centred).
        cls.small_proc, cls.small = cls.d.open_message_window("Zol delay", "+120+100")
        cls.large_proc, cls.large = cls.d.open_message_window(
            "Zol delay, the other window\nwith a second line of text", "+120+500")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.app = None
        remove_save_folder(self.d)
        # The pointer away from the tray icon: its tooltip would change the screen.
        self.d.mouse_move(960, 40)

    def tearDown(self):
        if self.app:
            self.app.proc.stop()

    def start(self):
        self.app = App(self.d, {"printfile": 1, "filekind": 1, "sclip": 1})
        self.app.wait_ready()
        return self.app

    def program(self, *args):
        """Runs the program's command line with `args`, without a display."""
        env = {k: v for k, v in self.d.env.items() if k != "DISPLAY"}
        return subprocess.run([os.environ["ZOL_BINARY"]] + list(args), env=env,
                              capture_output=True, timeout=30)

    def assert_done(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))

    def countdowns(self):
        return self.d.windows_named(COUNTDOWN_TITLE)

    def activate(self, wid):
        self.d.command(["xdotool", "windowactivate", "--sync", str(wid)])
        wait_for(lambda: self.d.active_window() == wid, 15, "window %#x to be active" % wid)

    def capture_file(self, a):
        """The one capture's picture, once written and the preview gone."""
        path = a.wait_file("bmp")
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
        with open(path, "rb") as f:
            return path, self.d.to_picture(f.read())

    def test_desktop_after_a_delay_is_the_screen_without_the_countdown(self):
        a = self.start()
        self.assert_done(self.program("--capture-desktop", "--delay", "2"))
        wid = wait_for(self.countdowns, 10, "the countdown window")[0]
        # Shown, and nothing written yet.
        self.assertEqual(a.files(), [])
        # It takes no focus: the window manager never makes it active.
        self.assertNotEqual(self.d.active_window(), wid)
        path, got = self.capture_file(a)
        self.assertEqual(self.countdowns(), [], "the countdown window is still shown after the capture")
        self.assertEqual(len(a.files()), 1)
        # The screen as it was at the end: nothing of ours on it now, and nothing else moves.
        self.assertIsNone(got.first_difference(self.d.settled_screenshot()))

    def test_window_capture_takes_the_window_active_at_the_end(self):
        a = self.start()
        self.activate(self.small)
        self.assert_done(self.program("--capture-window", "--delay", "2"))
        wait_for(self.countdowns, 10, "the countdown window")
        self.activate(self.large)
        self.assertEqual(a.files(), [], "a file came before the countdown ended")
        path, got = self.capture_file(a)
        left, top, right, bottom = self.d.frame_of(self.large)
        self.assertEqual((got.width, got.height), (right - left, bottom - top))
        self.assertIsNone(got.first_difference(self.d.settled_screenshot((left, top, right, bottom))))

    def test_cancel_writes_nothing(self):
        a = self.start()
        started = time.monotonic()
        self.assert_done(self.program("--capture-desktop", "--delay", "3"))
        wid = wait_for(self.countdowns, 10, "the countdown window")[0]
        # キャンセル: centred at the bottom of the window, above its 10-pixel margin.
        x, y, w, h = self.d.window_geometry(wid)
        self.d.click(x + w // 2, y + h - 20)
        wait_for(lambda: not self.countdowns(), 10, "the countdown window to close after キャンセル")
        self.d.mouse_move(960, 40)
        # Past the countdown's end nothing came.
        while time.monotonic() < started + 4:
            self.assertEqual(a.files(), [])
            time.sleep(0.1)
        # And the next request is served at once.
        self.assert_done(self.program("--capture-desktop"))
        self.capture_file(a)
        self.assertEqual(len(a.files()), 1)

    def test_requests_during_a_countdown_are_ignored(self):
        a = self.start()
        self.assert_done(self.program("--capture-desktop", "--delay", "3"))
        wait_for(self.countdowns, 10, "the countdown window")
        self.assert_done(self.program("--capture-desktop"))
        self.assert_done(self.program("--capture-window", "--delay", "1"))
        self.assert_done(subprocess.run(
            ["gdbus", "call", "--session", "--dest", NAME, "--object-path", OBJECT_PATH,
             "--method", INTERFACE + ".CaptureDesktop"], env=self.d.env, capture_output=True, timeout=30))
        # The window says so, and still counts.
        self.assertEqual(len(self.countdowns()), 1)
        self.assertEqual(a.files(), [])
        path, got = self.capture_file(a)
        self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
        # Requests are delivered in order: once the settings window is up, every one before
        # it has been seen, and none was kept for later.
        self.assert_done(self.program("--settings"))
        self.d.wait_window(SETTINGS_TITLE)
        self.assertEqual(len(a.files()), 1)
        self.assertEqual(self.countdowns(), [])

    def test_bad_delays_are_refused_and_start_nothing(self):
        a = self.start()
        for args in (["--delay", "-1"], ["--delay", "61"], ["--delay", "x"], ["--delay"]):
            with self.subTest(args=args):
                result = self.program("--capture-desktop", *args)
                self.assertEqual(result.returncode, EXIT_USAGE)
                err = result.stderr.decode("utf-8")
                self.assertIn("使い方: zol-screenshot [オプション]", err)
                self.assertEqual(result.stdout, b"")
        # CaptureAfter refuses a delay out of range and an unknown kind over the bus too.
        for kind, seconds in (("desktop", 61), ("elsewhere", 2)):
            with self.subTest(kind=kind, seconds=seconds):
                r = subprocess.run(
                    ["gdbus", "call", "--session", "--dest", NAME, "--object-path", OBJECT_PATH,
                     "--method", INTERFACE + ".CaptureAfter", kind, str(seconds)],
                    env=self.d.env, capture_output=True, timeout=30)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(b"InvalidArgs", r.stderr)
        # Nothing was started: a plain request after them is the only capture.
        self.assert_done(self.program("--capture-desktop"))
        self.capture_file(a)
        self.assertEqual(self.countdowns(), [])
        self.assertEqual(len(a.files()), 1)

    def test_tray_menu_captures(self):
        a = self.start()
        self.activate(self.small)
        # The first entry, デスクトップ画面全体を取り込む: the whole screen, without the menu.
        a.open_menu()
        self.d.key("Down", "Return")
        path, got = self.capture_file(a)
        self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
        self.d.mouse_move(960, 40)
        self.assertFalse(a.menu_shown())
        os.unlink(path)
        # The second, アクティブウィンドウを取り込む: the window active before the menu opened.
        a.open_menu()
        self.d.key("Down", "Down", "Return")
        path, got = self.capture_file(a)
        left, top, right, bottom = self.d.frame_of(self.small)
        self.assertEqual((got.width, got.height), (right - left, bottom - top))
        os.unlink(path)
        # The submenu (after the four captures) and its first entry: 3 seconds, then the desktop.
        a.open_menu()
        self.d.key("Down", "Down", "Down", "Down", "Down", "Right", "Return")
        wait_for(self.countdowns, 10, "the countdown window from the tray menu")
        self.assertEqual(a.files(), [])
        path, got = self.capture_file(a)
        self.assertEqual(bmp_size(path), (self.d.width, self.d.height))


if __name__ == "__main__":
    unittest.main()
