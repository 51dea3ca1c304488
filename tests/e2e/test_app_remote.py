"""Requests to the running program from other programs: the D-Bus interface on a private
session bus, called through the program's own command line, gdbus and dbus-send; the exit
statuses without a running program; --version and --help without a display; and the program
without a session bus."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from picture import bmp_size  # noqa: E402
from processes import wait_for  # noqa: E402
from probe import start_probe  # noqa: E402
from zol_app import App, SETTINGS_TITLE  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NAME = INTERFACE = "jp.zol.ScreenShot"
OBJECT_PATH = "/jp/zol/ScreenShot"
VIEWER_TITLE = r"^Zol VariduRozu2  ImageViewer$"
ERROR_BOX_TITLE = r"^Zol ScreenShot$"
OPTIONS = {"CaptureDesktop": "--capture-desktop", "CaptureActiveWindow": "--capture-window",
           "CaptureRegion": "--capture-region", "CaptureLastRegion": "--capture-last-region",
           "ShowSettings": "--settings", "ShowViewer": "--viewer", "Quit": "--quit"}
VK_SNAPSHOT, MOD_ALT, MOD_SHIFT = 0x2C, 1, 4
EXIT_NO_INSTANCE, EXIT_CALL_FAILED = 3, 4


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class Remote(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=True, session_bus=True).__enter__()
        cls.window_proc, cls.window = cls.d.open_message_window("Zol remote test", "+300+200")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.app = None
        folder = os.path.join(self.d.documents, "Zol ScreenShot Files")
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        elif os.path.exists(folder):
            os.unlink(folder)

    def tearDown(self):
        if self.app:
            self.app.proc.stop()

    def start(self, env=None, **ini):
        ini = dict({"printfile": 1, "filekind": 1, "sclip": 1}, **ini)
        self.app = App(self.d, ini, env=env)
        # The interface is offered with the hotkeys, just before the tray icon is added.
        self.app.wait_ready()
        return self.app

    # ------------------------------------------------------------ callers
    def env_without(self, *names):
        return {k: v for k, v in self.d.env.items() if k not in names}

    def program(self, *args, env=None):
        """Runs the program with `args`, without a display; the CompletedProcess."""
        return subprocess.run([os.environ["ZOL_BINARY"]] + list(args),
                              env=env or self.env_without("DISPLAY"), capture_output=True, timeout=30)

    def request(self, via, method):
        if via == "command line":
            return self.program(OPTIONS[method])
        if via == "gdbus":
            args = ["gdbus", "call", "--session", "--dest", NAME, "--object-path", OBJECT_PATH,
                    "--method", INTERFACE + "." + method]
        else:
            args = ["dbus-send", "--session", "--print-reply", "--dest=" + NAME, OBJECT_PATH,
                    INTERFACE + "." + method]
        return subprocess.run(args, env=self.d.env, capture_output=True, timeout=30)

    def assert_done(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))

    def assert_no_instance(self, result):
        self.assertEqual(result.returncode, EXIT_NO_INSTANCE)
        err = result.stderr.decode("utf-8")
        self.assertIn("起動中の Zol ScreenShot が見つかりません", err)
        self.assertIn("Zol ScreenShot is not running", err)
        self.assertEqual(result.stdout, b"")

    def assert_keys_free(self):
        p = start_probe(self.d)
        try:
            for i, (mods, vk) in enumerate(((0, VK_SNAPSHOT), (MOD_ALT, VK_SNAPSHOT), (MOD_SHIFT, VK_SNAPSHOT))):
                self.assertEqual(p.ask("grab %d %d %d" % (200 + i, mods, vk), r"^grab \d+ (ok|refused)$").group(1),
                                 "ok", "combination %d+%#x still held" % (mods, vk))
        finally:
            p.stop()

    def viewers(self):
        return self.d.windows_named(VIEWER_TITLE)

    # ------------------------------------------------------------ tests
    def test_every_method_through_each_caller(self):
        for via in ("command line", "gdbus", "dbus-send"):
            with self.subTest(via=via):
                self.setUp()  # a fresh save folder
                try:
                    self.every_method(via)
                finally:
                    self.tearDown()

    def every_method(self, via):
        a = self.start()

        # The whole desktop, as PrintScreen: a BMP the size of the screen.
        self.assert_done(self.request(via, "CaptureDesktop"))
        path = a.wait_file("bmp")
        self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
        os.unlink(path)
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")

        # The window that was active before the request: the caller opens no window.
        self.d.command(["xdotool", "windowactivate", "--sync", str(self.window)])
        wait_for(lambda: self.d.active_window() == self.window, 15, "the window to be active")
        left, top, right, bottom = self.d.frame_of(self.window)
        # (the window and its frame may still be painting in the active look)
        before = self.d.settled_screenshot((left, top, right, bottom))
        self.assert_done(self.request(via, "CaptureActiveWindow"))
        path = a.wait_file("bmp")
        with open(path, "rb") as f:
            got = self.d.to_picture(f.read())
        os.unlink(path)  # (a capture in the same second would take the same name)
        self.assertEqual((got.width, got.height), (right - left, bottom - top))
        self.assertIsNone(got.first_difference(before))
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")

        self.assert_done(self.request(via, "ShowSettings"))
        self.d.wait_window(SETTINGS_TITLE)

        # The viewer is modal; asked for again it stays the one viewer. Requests are delivered
        # in order, so once the capture after it is written the second request has been seen.
        self.assert_done(self.request(via, "ShowViewer"))
        self.d.wait_window(VIEWER_TITLE)
        self.assert_done(self.request(via, "ShowViewer"))
        self.assert_done(self.request(via, "CaptureDesktop"))
        a.wait_file("bmp")
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
        self.assertEqual(len(self.viewers()), 1)

        # Quit with the settings window and the viewer open: the program ends as from the
        # tray menu, with code 0, its icon removed and its hotkeys free.
        self.assert_done(self.request(via, "Quit"))
        self.assertEqual(a.end(), 0)
        self.assertIsNone(a.tray_icon())
        self.assertEqual(self.d.windows_named(r"^Zol (VariduRozu|ScreenShot)"), [])
        self.assert_keys_free()
        self.assert_no_instance(self.program("--capture-desktop"))

    def test_the_region_capture_is_asked_for_by_its_key_and_each_caller(self):
        """Shift+PrintScreen is the program's (a probe cannot take it) and reaches it (its step
        log marks the press); CaptureRegion is a method of the interface (each caller is
        answered, not told of an unknown method)."""
        steps = os.path.join(self.d.root, "region-steps.log")
        a = self.start(env={"ZOL_STEP_LOG": steps})
        p = start_probe(self.d)
        try:
            self.assertEqual(p.ask("grab 203 %d %d" % (MOD_SHIFT, VK_SNAPSHOT), r"^grab 203 (ok|refused)$").group(1),
                             "refused", "Shift+PrintScreen is not held by the program")
        finally:
            p.stop()

        def marks(step):
            if not os.path.exists(steps):
                return 0
            with open(steps, encoding="ascii") as f:
                return sum(line.split()[0] == step for line in f if line.strip())

        self.d.key("shift+Print")
        wait_for(lambda: marks("key-seen") == 1, 15, "the program to see Shift+PrintScreen")
        for via in ("command line", "gdbus", "dbus-send"):
            with self.subTest(via=via):
                self.assert_done(self.request(via, "CaptureRegion"))
        self.assertTrue(a.proc.running(), "the program ended")

    def test_capture_asked_for_while_a_job_runs_is_dropped(self):
        a = self.start(filekind=0)
        # A plain file where the save folder was: the job started from the command line ends
        # in the error box, and presses stay dropped until it is closed.
        shutil.rmtree(a.save_folder)
        with open(a.save_folder, "w") as f:
            f.write("not a folder")
        self.assert_done(self.request("command line", "CaptureDesktop"))
        box = self.d.wait_window(ERROR_BOX_TITLE)
        for via, method in (("command line", "CaptureDesktop"), ("gdbus", "CaptureActiveWindow"),
                            ("dbus-send", "CaptureDesktop")):
            self.assert_done(self.request(via, method))
        # Requests are delivered in the order they came: once the settings window is up, the
        # three captures have been delivered. A capture run then would have opened a second
        # box (whose event loop would hold the settings back).
        self.assert_done(self.request("command line", "ShowSettings"))
        self.d.wait_window(SETTINGS_TITLE)
        self.assertEqual(self.d.windows_named(ERROR_BOX_TITLE), [box])

        self.d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
        self.d.key("Return")
        wait_for(lambda: not self.d.windows_named(ERROR_BOX_TITLE), 15, "the error box to close")
        os.unlink(a.save_folder)
        os.mkdir(a.save_folder)
        # Nothing was kept for later.
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            self.assertEqual(a.files(), [])
            self.assertEqual(a.preview_shown(), [])
            time.sleep(0.05)
        # And the next request is served.
        self.assert_done(self.request("command line", "CaptureDesktop"))
        a.wait_file("jpg")
        self.assertEqual(len(a.files()), 1)
        self.assertEqual(self.d.windows_named(ERROR_BOX_TITLE), [])

    def test_the_viewer_asked_for_while_the_error_box_is_open_keeps_no_press_out(self):
        a = self.start(filekind=0)
        # A plain file where the save folder was: the press ends in the error box, and the
        # viewer is asked for while it is open.
        shutil.rmtree(a.save_folder)
        with open(a.save_folder, "w") as f:
            f.write("not a folder")
        self.d.key("Print")
        box = self.d.wait_window(ERROR_BOX_TITLE)
        self.assert_done(self.request("command line", "ShowViewer"))

        def close_box():
            # Return once the box has the focus (a viewer mapped meanwhile may take it).
            if box not in self.d.windows_named(ERROR_BOX_TITLE):
                return True
            self.d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
            if self.d.active_window() == box:
                self.d.key("Return")
            return box not in self.d.windows_named(ERROR_BOX_TITLE)
        wait_for(close_box, 15, "the error box to close", interval=0.2)
        os.unlink(a.save_folder)
        os.mkdir(a.save_folder)
        # The viewer is there once the box is closed, and the next press is served with it
        # open (a viewer opened inside the box kept the job from ending until it was closed).
        self.d.wait_window(VIEWER_TITLE)
        self.d.key("Print")
        a.wait_file("jpg")
        wait_for(lambda: not a.preview_shown(), 15, "the preview to hide")
        self.assertEqual(len(self.viewers()), 1)
        self.assertEqual(self.d.windows_named(ERROR_BOX_TITLE), [])

    def test_without_a_running_program_each_request_ends_with_status_3(self):
        for option in OPTIONS.values():
            with self.subTest(option=option):
                self.assert_no_instance(self.program(option))
        # Without a session bus at all, the same.
        result = self.program("--capture-window", env=self.env_without("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"))
        self.assert_no_instance(result)
        self.assertIn(b"no session bus", result.stderr)
        # None of them showed anything or stayed.
        self.assertEqual(self.d.windows_named(r"^Zol (VariduRozu|ScreenShot)"), [])

    def test_a_program_that_does_not_answer_gives_status_4(self):
        a = self.start()
        a.proc.signal(signal.SIGSTOP)
        try:
            result = self.program("--settings")
        finally:
            a.proc.signal(signal.SIGCONT)
        self.assertEqual(result.returncode, EXIT_CALL_FAILED)
        err = result.stderr.decode("utf-8")
        self.assertIn("起動中の Zol ScreenShot に指示が届きませんでした", err)
        self.assertIn("could not be reached", err)
        self.assertIn("NoReply", err)
        # Running again, it takes requests (the late one included).
        self.assert_done(self.program("--settings"))
        self.d.wait_window(SETTINGS_TITLE)

    def test_without_a_session_bus_the_program_runs_and_captures_by_key(self):
        a = self.start(env={"DBUS_SESSION_BUS_ADDRESS": None})
        self.d.key("Print")
        a.wait_file("bmp")
        # It offers nothing, and says nothing about it.
        self.assert_no_instance(self.program("--capture-desktop"))
        self.assertTrue(a.proc.running())
        self.assertNotRegex(a.proc.stderr_text(), r"(?i)d-?bus")

    def test_without_a_bus_address_both_sides_find_the_users_bus_socket(self):
        # A session without DBUS_SESSION_BUS_ADDRESS whose bus listens at $XDG_RUNTIME_DIR/bus
        # (as systemd's user bus does): the program offers its interface there and the
        # request commands reach it there.
        socket = os.path.join(self.d.runtime_dir, "bus")
        bus = self.d.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + socket], stdin=False)
        try:
            bus.wait_line(r"^unix:\S+$", 10)
            no_address = {"DBUS_SESSION_BUS_ADDRESS": None}
            a = self.start(env=no_address)
            caller = self.env_without("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")
            self.assert_done(self.program("--capture-desktop", env=caller))
            path = a.wait_file("bmp")
            self.assertEqual(bmp_size(path), (self.d.width, self.d.height))
            # The program's interface is on that bus only, not on the one the address names.
            self.assert_no_instance(self.program("--capture-desktop"))
            self.assert_done(self.program("--quit", env=caller))
            self.assertEqual(a.end(), 0)
        finally:
            bus.stop()
            if os.path.exists(socket):
                os.unlink(socket)

    def test_a_mistyped_option_prints_the_usage_line_and_starts_nothing(self):
        # On the desktop, where a resident program could start: each ends at once with status 2.
        cases = [("--setings",), ("-x",), ("--capture-desktop", "--bogus"), ("--help=1",), ("--Version",)]
        for args in cases:
            with self.subTest(args=args):
                try:
                    result = subprocess.run([os.environ["ZOL_BINARY"]] + list(args), env=self.d.env,
                                            capture_output=True, timeout=30)
                except subprocess.TimeoutExpired:
                    self.fail("%s started the program" % " ".join(args))
                self.assertEqual(result.returncode, 2, result.stderr.decode("utf-8", "replace"))
                self.assertEqual(result.stdout, b"")
                err = result.stderr.decode("utf-8")
                bad = next(a for a in args if a not in OPTIONS.values())
                self.assertIn("「%s」" % bad, err)
                self.assertRegex(err, r"(?m)^使い方: zol-screenshot \[オプション\]")
                self.assertIn("--help", err)
        # Nothing took the instance or showed a window: no program answers, a real start works.
        self.assert_no_instance(self.program("--settings"))
        self.assertEqual(self.d.windows_named(r"^Zol (VariduRozu|ScreenShot)"), [])
        self.start()
        self.assert_done(self.program("--settings"))

    def assert_version_and_help(self, env):
        result = self.program("--version", env=env)
        self.assertEqual((result.returncode, result.stdout.decode()), (0, "zol-screenshot %s\n" % project_version()))
        result = self.program("--help", env=env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        usage = result.stdout.decode("utf-8")
        self.assertIn("使い方", usage)
        self.assertIn("Usage:", usage)
        for option in list(OPTIONS.values()) + ["--version", "--help"]:
            self.assertRegex(usage, r"(?m)^\s+%s\s" % re.escape(option))

    def test_version_and_help_need_no_display_and_pass_a_running_program(self):
        self.assert_version_and_help(self.env_without("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"))
        # On the display of a running program they still print (the instance guard comes later).
        a = self.start()
        self.assert_version_and_help(self.d.env)
        self.assertTrue(a.proc.running())
        self.assertEqual(self.d.windows_named(r"^Zol (VariduRozu|ScreenShot)"), [])


class StartedByTheBus(unittest.TestCase):
    """A bus that knows how to start the program (its service file, as the package installs
    it): a request with no program running starts it and is carried out by the new instance;
    --quit starts nothing."""

    def owner_pid(self, d):
        out = d.command(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                         "string:" + NAME], check=False).decode()
        m = re.search(r"uint32 (\d+)", out)
        return int(m.group(1)) if m else None

    def started_programs(self, d):
        """Pids of the programs the bus has started: running the binary, in the bus's process
        group (it starts services through a helper process, which leaves them to init)."""
        binary = os.path.realpath(os.environ["ZOL_BINARY"])
        pids = []
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.path.realpath("/proc/%s/exe" % entry) == binary and os.getpgid(int(entry)) == d.bus_pid:
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def test_a_request_starts_the_program_and_quit_does_not(self):
        binary = os.path.realpath(os.environ["ZOL_BINARY"])
        with Desktop(tray=True, bus_services={NAME: binary}) as d:
            app_files = os.path.join(d.documents, "Zol ScreenShot Files")
            with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
                f.write("[zerid]\nprintfile=1\nfilekind=1\n")

            def program(option):
                return subprocess.run([binary, option], env=d.env, capture_output=True, timeout=120)

            # --quit with nothing running: status 3, and the bus started nothing (a call that
            # let the bus start the program would have waited for it and been answered).
            result = program("--quit")
            self.assertEqual(result.returncode, EXIT_NO_INSTANCE, result.stderr.decode("utf-8", "replace"))
            self.assertIn("Zol ScreenShot is not running", result.stderr.decode("utf-8"))
            self.assertEqual(self.started_programs(d), [])
            self.assertIsNone(self.owner_pid(d))

            # A capture with nothing running: answered once the started program has taken it,
            # which then saves the desktop as it would for PrintScreen.
            result = program("--capture-desktop")
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
            pid = self.owner_pid(d)
            self.assertIsNotNone(pid)
            self.assertEqual(self.started_programs(d), [pid])
            files = wait_for(lambda: [n for n in os.listdir(app_files) if n.endswith(".bmp")]
                             if os.path.isdir(app_files) else None, 60, "the capture started by the bus")
            self.assertEqual(bmp_size(os.path.join(app_files, files[0])), (d.width, d.height))

            # The started program serves the next request as the running one, and --quit ends it.
            result = program("--settings")
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
            d.wait_window(SETTINGS_TITLE)
            self.assertEqual(program("--quit").returncode, 0)
            wait_for(lambda: not os.path.exists("/proc/%d/exe" % pid) or self.started_programs(d) == [],
                     30, "the started program to end")
            self.assertIsNone(self.owner_pid(d))


if __name__ == "__main__":
    unittest.main()
