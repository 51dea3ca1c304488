"""The program on a headless GNOME Shell (Wayland): captures through the Screenshot portal.

What a user sees is checked: the capture file in the save folder against a picture the
test takes itself through the same portal, no portal picture left behind in the home
folder, and the program's error boxes (read over AT-SPI, as a screen reader reads them):
the desktop's refusal and then a capture that works once the user allowed it, no portal at
all, and a permission question left unanswered while the program keeps serving requests. On
GNOME 48 and later, with the program's menu entry installed: the program known by its own id,
the desktop's shortcut dialog answered (Cancel, then Add), a press of the keys, and a start
that asks nothing. The region capture over the portal's picture, driven with the keys and the
pointer of mutter's remote-desktop session, at scale 1 and 2.
"""

import json
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gnome_desktop import PERMISSION_STORE, PERMISSION_STORE_PATH, GnomeDesktop, ensure_gi, gio, program_entry  # noqa: E402

ensure_gi()

from picture import Picture  # noqa: E402
from session_bus import bus_messages  # noqa: E402
from processes import wait_for  # noqa: E402
import a11y  # noqa: E402
import sni  # noqa: E402
from zol_app import SAVE_FOLDER, SETTINGS_TITLE, write_ini  # noqa: E402

BUS_NAME = APP_ID = "jp.zol.ScreenShot"
PACKAGE_ENTRY = os.path.join(os.path.dirname(os.path.dirname(HERE)), "packaging", "jp.zol.ScreenShot.desktop")
SHORTCUTS_DIALOG = "Add Keyboard Shortcuts"
PERMISSION_TITLE = r"^画面の取り込みの許可 - Zol ScreenShot$"
# The settings' fourth keys, Ctrl+1 and Ctrl+Alt+1: GNOME keeps PrintScreen and Alt+PrintScreen
# for its own screenshot UI, which takes the key before any shortcut of a program.
OTHER_KEYS_INI = {"sall": 3, "sw": 3}
ERROR_BOX_TITLE = "Zol ScreenShot"
# The program takes requests about two seconds after it started; on a busy machine later.
READY_SECONDS = 60
CAPTURE_SECONDS = 60
# Share of pixels that must be equal between the program's capture and ours: the shell's
# notification banners (about 2 % of the screen) come and go, the top bar's clock may turn.
SAME_PIXELS = 0.95
# Places whose colour must match exactly: the top bar's left end and the background below.
STEADY_PIXELS = ((10, 5), (960, 1070), (1900, 600))
# AT-SPI state bits (atspi-constants.h): a top-level window with the keyboard focus, and the
# widget in it that has it.
STATE_ACTIVE, STATE_FOCUSED = 1, 12
# The other program that has the keyboard before the first capture: a solid window of
# tests/tools (title, width, height, colour).
OTHER_PROGRAM = ("Another program", 640, 400, "3366cc")


def same_share(a, b):
    """The share of pixels equal in two r,g,b byte strings of one size."""
    pixels = len(a) // 3
    diff = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return 1 - diff / pixels


def differing_pixels(a, b, width):
    """How many pixels differ between two pictures of one size (r,g,b rows `width` wide)."""
    stride = width * 3
    count = 0
    for y in range(0, len(a), stride):
        row_a, row_b = a[y:y + stride], b[y:y + stride]
        if row_a != row_b:
            count += sum(1 for i in range(0, stride, 3) if row_a[i:i + 3] != row_b[i:i + 3])
    return count


class GnomeProgram:
    """The program under test on `desktop`, with BMP output into the save folder."""

    def __init__(self, desktop, env=None, clipboard=False, ini=None):
        self.d = desktop
        self.save_folder = os.path.join(desktop.documents, SAVE_FOLDER)
        write_ini(os.path.join(desktop.config_home, "zerid.ini"),
                  dict({"printfile": 1, "filekind": 1, "sclip": 0 if clipboard else 1}, **(ini or {})))
        self.proc = desktop.start_program(env=dict(a11y.A11Y_ENV, **(env or {})))
        wait_for(self.serving, READY_SECONDS, "the program on the session bus", interval=0.05)

    def serving(self):
        if not self.proc.running():
            raise AssertionError("the program ended: " + self.proc.stderr_text()[-2000:])
        return self.d.name_has_owner(BUS_NAME)

    def request(self, option):
        r = subprocess.run([os.environ["ZOL_BINARY"], option], env=self.d.env,
                           capture_output=True, timeout=30)
        assert r.returncode == 0, (option, r.returncode, r.stderr.decode("utf-8", "replace"))

    def captures(self):
        try:
            names = os.listdir(self.save_folder)
        except FileNotFoundError:
            return []
        return sorted(os.path.join(self.save_folder, n) for n in names if n.endswith(".bmp"))

    def wait_capture(self, count):
        """The newest of `count` finished BMP files (none being written)."""
        def done():
            names = os.listdir(self.save_folder) if os.path.isdir(self.save_folder) else []
            if any(n.endswith(".tmp") or n.startswith(".") for n in names):
                return None
            files = self.captures()
            return files[-1] if len(files) >= count else None
        return wait_for(done, CAPTURE_SECONDS, "%d capture file(s)" % count, interval=0.05)

    def windows(self, title):
        return [w for w in self.d.a11y.windows() if w["name"] and re.search(title, w["name"])]

    def wait_error_box(self):
        """The texts of the program's error box, once it is shown."""
        box = wait_for(lambda: [w for w in self.windows("^%s$" % ERROR_BOX_TITLE)
                                if "alert" in w["role"]],
                       CAPTURE_SECONDS, "the error box", interval=0.1)[0]
        return box, "\n".join(a11y.texts(box))

    def close_error_box(self, box):
        self.d.a11y.press(box, "OK")
        wait_for(lambda: not self.windows("^%s$" % ERROR_BOX_TITLE), 20, "the error box to close",
                 interval=0.1)


def portal_picture(test, d):
    """A bare portal screenshot's picture; its file removed."""
    code, results = d.portal_screenshot()
    test.assertEqual(code, 0)
    path = results["uri"][len("file://"):]
    with open(path, "rb") as f:
        picture = d.to_picture(f.read())
    os.unlink(path)
    return picture


def scale_monitor_2(test, d):
    """Puts the 2560 x 1440 monitor of `d` at scale 2 (through mutter's DisplayConfig, as the
    settings do; the test is skipped where mutter offers no scale 2), allows pictures, and
    returns the portal's picture once the shell's scene is still at the new scale."""
    GLib = gio()[1]
    config = ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
              "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = d.call(*config, "GetCurrentState", None, "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
    (connector, _, _, _), modes, _ = monitors[0]
    mode = next(m for m in modes if m[1:3] == (2560, 1440))
    if not any(abs(s - 2.0) < 1e-6 for s in mode[5]):
        test.skipTest("this mutter offers no scale 2 for its virtual monitor: %r" % (mode[5],))
    d.call(*config, "ApplyMonitorsConfig", GLib.Variant(
        "(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, [(0, 0, 2.0, 0, True, [(connector, mode[0], {})])], {})))

    def scaled():
        state = d.call(*config, "GetCurrentState", None, "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
        return any(abs(lm[2] - 2.0) < 1e-6 for lm in state[2])
    wait_for(scaled, 30, "the monitor at scale 2")
    d.set_screenshot_permission("yes")

    # The shell lays itself out anew at the new scale: the scene is still once two of the
    # portal's pictures in a row are equal.
    shots = [portal_picture(test, d)]

    def still():
        shots.append(portal_picture(test, d))
        return shots[-1].data == shots[-2].data
    wait_for(still, 60, "the shell's scene still at scale 2", interval=0.2)
    return shots[-1]


class PortalCaptures(unittest.TestCase):
    """One GNOME desktop with the portal; the stored answer is set per test."""

    @classmethod
    def setUpClass(cls):
        cls.d = GnomeDesktop().__enter__()
        try:
            # A StatusNotifierWatcher, as the AppIndicator extension offers one.
            cls.watcher = sni.start_watcher(cls.d)
            cls.steps = os.path.join(cls.d.root, "steps.log")
            cls.app = GnomeProgram(cls.d, clipboard=True, env={"ZOL_STEP_LOG": cls.steps})
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def tearDown(self):
        for f in self.app.captures():
            os.unlink(f)

    def test_tray_icon_registers_with_the_watcher(self):
        item = sni.wait_registered(self.watcher)
        self.assertIn("終了(X)", sni.menu_entries(self.d, item)[1])

    def test_capture_matches_the_portal_picture_is_on_the_clipboard_and_leaves_no_file(self):
        self.d.set_screenshot_permission("yes")
        # Another program's selection first: the capture's must replace it (mutter takes
        # only a newer serial than the selection's owner had).
        copier = self.d.copy_text("text of another program")
        ours = portal_picture(self, self.d)

        self.app.request("--capture-desktop")
        capture = Picture.load_bmp(self.app.wait_capture(1))
        width, height, rows = capture.width, capture.height, capture.data
        self.assertEqual((width, height), (1920, 1080))
        self.assertEqual((ours.width, ours.height), (width, height))
        self.assertGreater(len(set(rows[i:i + 3] for i in range(0, len(rows), 3 * 997))), 2,
                           "the capture is one colour")
        self.assertGreaterEqual(same_share(rows, ours.data), SAME_PIXELS)
        for x, y in STEADY_PIXELS:
            i = (y * width + x) * 3
            self.assertEqual(rows[i:i + 3], ours.data[i:i + 3], (x, y))
        self.assertEqual(self.d.screenshot_files(), [])
        pasted = wait_for(lambda: self.d.wl_paste("image/png"), 20, "a picture on the clipboard",
                          interval=0.1)
        self.assertEqual(self.d.to_picture(pasted).data, rows)
        copier.wait(20)  # its selection was taken: it ends by itself

    def test_refusal_shows_what_to_do_and_the_next_capture_works_once_allowed(self):
        self.d.set_screenshot_permission("no")
        self.app.request("--capture-desktop")
        box, text = self.app.wait_error_box()
        self.assertIn("許可しませんでした", text)
        self.assertIn('flatpak permission-set screenshot screenshot "" yes', text)
        self.assertEqual(self.app.captures(), [])
        self.app.close_error_box(box)

        self.d.set_screenshot_permission("yes")
        self.app.request("--capture-desktop")
        self.assertEqual(Picture.load_bmp(self.app.wait_capture(1)).size, (1920, 1080))
        self.assertEqual(self.d.screenshot_files(), [])

    def portal_dialog_button(self, label):
        """The GNOME portal's own "Screenshot" dialog, once it offers the button `label`."""
        def shown():
            for w in self.d.a11y.windows():
                if w["name"] == "Screenshot" and self.d.a11y.find(w, label):
                    return w
            return None
        return wait_for(shown, CAPTURE_SECONDS, "the portal's dialog with %r" % label, interval=0.1)

    def answer_pick(self, take, done):
        """Answers the portal's question which picture to take, as the user does: cancels it
        or takes the whole screen. GNOME 43's portal asks in a dialog of its own, pressed
        through AT-SPI; later ones open the shell's screenshot UI, which takes keys only:
        Escape closes it, C picks the whole screen, Enter takes it. The shell shows that UI
        a moment after the portal asked for it, and a key before is lost: the keys are
        sent again until `done()` (the program's answer) holds."""
        if self.d.shell_version() <= 43:
            if take:
                self.d.a11y.press(self.portal_dialog_button("Take Screenshot"), "Take Screenshot")
                self.d.a11y.press(self.portal_dialog_button("Share"), "Share")
            else:
                self.d.a11y.press(self.portal_dialog_button("Cancel"), "Cancel")
            return done()
        keys = (self.d.KEY_C, self.d.KEY_ENTER) if take else (self.d.KEY_ESC,)

        def answered():
            for key in keys:
                self.d.press_key(key)
            try:
                return wait_for(done, 3, "the program's answer", interval=0.1)
            except TimeoutError:
                return None
        return wait_for(answered, CAPTURE_SECONDS, "the shell's screenshot UI to take %s"
                        % ("the whole screen" if take else "Escape"), interval=0)

    def jobs_ended(self):
        """How many captures the program has finished, by its step log."""
        try:
            with open(self.steps, encoding="utf-8") as f:
                return sum(1 for line in f if line.startswith("job-end "))
        except FileNotFoundError:
            return 0

    def test_window_capture_is_the_users_pick_in_the_portals_dialog(self):
        self.d.set_screenshot_permission("yes")
        ended = self.jobs_ended()
        self.app.request("--capture-window")
        # Leaving the picker is the user's choice: the capture ends, and nothing is said.
        self.answer_pick(False, lambda: self.jobs_ended() > ended)
        wait_for(lambda: self.jobs_ended() > ended, CAPTURE_SECONDS, "the capture's end after the cancel",
                 interval=0.1)
        self.assertEqual(self.app.windows("^%s$" % ERROR_BOX_TITLE), [], "a box for the user's cancel")
        self.assertEqual(self.app.captures(), [])

        # The next press is served (a box would have held it back).
        self.app.request("--capture-window")
        self.answer_pick(True, lambda: self.app.captures())
        self.assertEqual(self.app.windows("^%s$" % ERROR_BOX_TITLE), [], "a box for the user's cancel")
        self.assertEqual(Picture.load_bmp(self.app.wait_capture(1)).size, (1920, 1080))
        self.assertEqual(self.d.screenshot_files(), [])


class ScaledMonitor(unittest.TestCase):
    """GNOME's monitor at scale 2 (set through mutter's DisplayConfig, as the settings do):
    the capture holds the monitor's own pixels, as the portal's picture does."""

    def test_desktop_capture_in_the_monitor_s_pixels(self):
        with GnomeDesktop(width=2560, height=1440) as d:
            portal = scale_monitor_2(self, d)
            app = GnomeProgram(d)
            app.request("--capture-desktop")
            capture = Picture.load_bmp(app.wait_capture(1))
            width, height, rows = capture.width, capture.height, capture.data
            self.assertEqual((width, height), (2560, 1440), "the capture in the monitor's pixels")
            self.assertEqual((portal.width, portal.height), (width, height))
            # Equal to the still scene before, or, where the shell showed something meanwhile
            # (a banner, on a loaded machine), to the scene after.
            shares = [same_share(rows, portal.data)]
            if shares[0] < SAME_PIXELS:
                shares.append(same_share(rows, portal_picture(self, d).data))
            self.assertGreaterEqual(max(shares), SAME_PIXELS, shares)


# Linux input key codes (input-event-codes.h) of the region overlay's keys.
KEY_LEFTSHIFT, KEY_SPACE, KEY_RIGHT, KEY_DOWN = 42, 57, 106, 108
BTN_LEFT = 0x110
REGION_TITLE = r"^Zol ScreenShot region$"


class PortalRegion(unittest.TestCase):
    """The region capture over the portal's silent picture: the overlay comes up full-screen
    and takes the keys; the file of a region chosen with the keyboard (Enter, arrows, Space) is
    the same rectangle of the portal's own picture; Esc leaves no file and no overlay. GNOME
    gives no windows: a click selects the monitor. At scale 1 and on a monitor at scale 2 (a
    logical 1280 x 720 monitor of 2560 x 1440 pixels)."""

    def region_keys(self, d, app, *keys):
        """Asks for a region and, once its overlay is up, types `keys` (lists of key codes
        pressed together) on the virtual keyboard."""
        app.request("--capture-region")
        wait_for(lambda: app.windows(REGION_TITLE), CAPTURE_SECONDS, "the region overlay's window",
                 interval=0.1)
        # Keys typed before the shell gives the overlay the focus would go elsewhere (to one of
        # its windows: one a monitor).
        wait_for(lambda: any(STATE_ACTIVE in d.a11y.states(w) for w in app.windows(REGION_TITLE)),
                 20, "a window of the region overlay to get the focus", interval=0.1)
        for combo in keys:
            d.press_key(*combo)

    def check_region(self, d, app, scale):
        portal = portal_picture(self, d)
        # The overlay's pointer starts where the shell's is, at the top-left corner on a
        # headless shell that no pointer has moved: Enter there, 3 x 10 + 2 right, 2 x 10
        # down, Space: a region of 32 x 20 logical units from the corner (the top bar's
        # Activities button, which stays as it is).
        shift = [KEY_LEFTSHIFT]
        self.region_keys(d, app, [d.KEY_ENTER], shift + [KEY_RIGHT], shift + [KEY_RIGHT],
                         shift + [KEY_RIGHT], [KEY_RIGHT], [KEY_RIGHT], shift + [KEY_DOWN],
                         shift + [KEY_DOWN], [KEY_SPACE])
        got = Picture.load_bmp(app.wait_capture(1))
        wait_for(lambda: not app.windows(REGION_TITLE), 20, "the overlay gone", interval=0.1)
        want = portal.crop(0, 0, 32 * scale, 20 * scale)
        self.assertEqual(got.size, want.size, "the region in the monitor's pixels")
        self.assertIsNone(got.first_difference(want))
        for f in app.captures():
            os.unlink(f)

        # Esc: no file, no overlay window; the next region is served.
        ended = len(app.captures())
        self.region_keys(d, app, [d.KEY_ESC])
        wait_for(lambda: not app.windows(REGION_TITLE), 20, "the overlay gone after Esc", interval=0.1)
        self.assertEqual(len(app.captures()), ended, "a file after Esc")
        self.assertEqual(app.windows("^%s$" % ERROR_BOX_TITLE), [])


    def test_keyed_region_is_the_portal_pictures_rectangle_and_esc_leaves_nothing(self):
        with GnomeDesktop() as d:
            d.set_screenshot_permission("yes")
            self.check_region(d, GnomeProgram(d), 1)

    def test_a_click_selects_the_monitor(self):
        with GnomeDesktop() as d:
            if d.shell_version() > 43:
                self.skipTest("the headless shell of GNOME 48 and 50 passes the clicks of "
                              "mutter's remote-desktop pointer to no window")
            d.set_screenshot_permission("yes")
            app = GnomeProgram(d)
            # A click selects the monitor. The virtual pointer moves first (onto the background,
            # away from the top bar): the shell tells the overlay of the pointer only once it
            # moved, and a click before that is lost, so the click is made again until the file
            # comes.
            before = portal_picture(self, d)
            self.region_keys(d, app)
            _, GLib = gio()
            remote = "org.gnome.Mutter.RemoteDesktop"
            d.call(remote, d._keyboard_session, remote + ".Session", "NotifyPointerMotionRelative",
                   GLib.Variant("(dd)", (400.0, 300.0)), timeout=5)

            def clicked():
                for pressed in (True, False):
                    d.call(remote, d._keyboard_session, remote + ".Session", "NotifyPointerButton",
                           GLib.Variant("(ib)", (BTN_LEFT, pressed)), timeout=5)
                return app.captures()
            wait_for(clicked, CAPTURE_SECONDS, "the file of a click on the overlay", interval=0.5)
            got = Picture.load_bmp(app.wait_capture(1))
            wait_for(lambda: not app.windows(REGION_TITLE), 20, "the overlay gone after the click",
                     interval=0.1)
            self.assertEqual(got.size, before.size, "a click beside every window: the whole monitor")
            self.assertGreaterEqual(same_share(got.data, before.data), SAME_PIXELS)

    def test_across_a_monitor_at_1_and_one_at_2_each_part_in_its_own_pixels(self):
        """A 1920 x 1080 monitor at scale 1, beside it one of 2560 x 1440 pixels at scale 2
        (1280 x 720 logical). A region from 1900,500 to 1940,520 covers 20 x 20 of the first and
        20 x 20 logical of the second: its file holds each part as the portal's picture does;
        in GNOME 43's physical layout in the monitor's own pixels, white between, in the
        logical layout of later GNOME both at scale 2."""
        with GnomeDesktop(more_monitors=[(2560, 1440)]) as d:
            GLib = gio()[1]
            config = ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                      "org.gnome.Mutter.DisplayConfig")
            state = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})"
            serial, monitors, _, _ = d.call(*config, "GetCurrentState", None, state)
            modes = {}
            for (connector, _, _, _), available, _ in monitors:
                for m in available:
                    modes[(connector, m[1], m[2])] = m
            first = next(k for k in modes if k[1:] == (1920, 1080))
            second = next(k for k in modes if k[1:] == (2560, 1440))
            if not any(abs(s - 2.0) < 1e-6 for s in modes[second][5]):
                self.skipTest("this mutter offers no scale 2 for its virtual monitor")
            d.call(*config, "ApplyMonitorsConfig", GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (
                serial, 1, [(0, 0, 1.0, 0, True, [(first[0], modes[first][0], {})]),
                            (1920, 0, 2.0, 0, False, [(second[0], modes[second][0], {})])], {})))

            def mixed():
                logical = d.call(*config, "GetCurrentState", None, state)[2]
                return sorted((lm[0], lm[1], lm[2]) for lm in logical) == [(0, 0, 1.0), (1920, 0, 2.0)]
            wait_for(mixed, 30, "the monitors at scale 1 and 2 side by side")
            d.set_screenshot_permission("yes")
            app = GnomeProgram(d)
            shots = [portal_picture(self, d)]

            def still():
                shots.append(portal_picture(self, d))
                return shots[-1].data == shots[-2].data
            wait_for(still, 60, "the shell's scene still", interval=0.2)
            portal = shots[-1]
            # GNOME 43 lays the monitors out in pixels (its physical layout); later GNOME in
            # logical units, and its picture holds both monitors at the larger scale.
            physical = portal.size == (4480, 1440)
            if not physical:
                self.assertEqual(portal.size, (6400, 2160), "neither layout's picture")

            # From the corner where the pointer is, to 1900,500; Enter; 40 right, 20 down; Space.
            shift = [KEY_LEFTSHIFT]
            self.region_keys(d, app, *[shift + [KEY_RIGHT]] * 190, *[shift + [KEY_DOWN]] * 50,
                             [d.KEY_ENTER], *[shift + [KEY_RIGHT]] * 4, *[shift + [KEY_DOWN]] * 2,
                             [KEY_SPACE])
            got = Picture.load_bmp(app.wait_capture(1))
            wait_for(lambda: not app.windows(REGION_TITLE), 20, "the overlay gone", interval=0.1)
            if not physical:
                # Both parts at scale 2, side by side as in the picture.
                self.assertIsNone(got.first_difference(portal.crop(3800, 1000, 3880, 1040)))
                return
            # The first monitor's part at 1900,500 of the picture, the second's at 1920,1000.
            self.assertEqual(got.size, (60, 540))
            self.assertIsNone(got.crop(0, 0, 20, 20).first_difference(portal.crop(1900, 500, 1920, 520)),
                              "the part on the monitor at scale 1")
            self.assertIsNone(got.crop(20, 500, 60, 540).first_difference(portal.crop(1920, 1000, 1960, 1040)),
                              "the part on the monitor at scale 2")
            white = bytes([255]) * 3
            for left, top, right, bottom in ((0, 20, 20, 540), (20, 0, 60, 500)):
                part = got.crop(left, top, right, bottom).data
                self.assertEqual(part, white * (len(part) // 3), "white beside the parts")

    def test_at_scale_2_the_region_is_in_the_monitors_pixels(self):
        with GnomeDesktop(width=2560, height=1440) as d:
            scale_monitor_2(self, d)
            self.check_region(d, GnomeProgram(d), 2)


class UnansweredQuestion(unittest.TestCase):
    """No stored answer: GNOME asks the user, nobody answers. The program keeps serving
    requests while it waits, then gives up with an error box when its bound is reached."""

    def test_program_stays_responsive_and_gives_up(self):
        with GnomeDesktop() as d:
            d.set_screenshot_permission(None)
            app = GnomeProgram(d, env={"ZOL_PORTAL_ANSWER_SECONDS": "20"})
            app.request("--capture-desktop")
            app.request("--settings")
            settings = wait_for(lambda: app.windows(SETTINGS_TITLE), 20, "the settings window",
                                interval=0.1)
            self.assertTrue(settings)
            self.assertEqual(app.windows("^%s$" % ERROR_BOX_TITLE), [], "gave up too early")
            box, text = app.wait_error_box()
            self.assertIn("20 秒待っても答えませんでした", text)
            self.assertEqual(app.captures(), [])
            app.close_error_box(box)
            self.assertTrue(app.proc.running())

            # Asked to quit while a question is pending, it ends at once.
            app.request("--capture-desktop")
            app.request("--quit")
            self.assertEqual(app.proc.wait(10), 0)  # (well inside the 20 s bound)


class UnusualPortalAnswers(unittest.TestCase):
    """A portal of the test's own (fake_screenshot_portal.py): the program removes only the
    very file it read, never follows a link, never removes another user's file, and takes
    the answer only from the portal itself."""

    def test_links_foreign_files_and_spoofed_answers(self):
        with GnomeDesktop(portal=False) as d:
            folder = os.path.join(d.root, "portal")
            os.mkdir(folder)
            for name, size in (("victim.png", "64x48"), ("answer.png", "40x30")):
                d.command(["convert", "-size", size, "xc:#3366cc", os.path.join(folder, name)])
            fake = d.start([sys.executable, "-B", os.path.join(HERE, "fake_screenshot_portal.py"),
                            folder, "symlink", "spoofed", "foreign"], stdin=False)
            fake.wait_line("^ready$", 30)
            app = GnomeProgram(d)
            victim = os.path.join(folder, "victim.png")

            app.request("--capture-desktop")  # a link to another file
            box, text = app.wait_error_box()
            self.assertIn("画面を取り込めません", text)
            app.close_error_box(box)
            self.assertTrue(os.path.islink(os.path.join(folder, "link-0.png")))
            self.assertTrue(os.path.isfile(victim))
            self.assertEqual(app.captures(), [])

            app.request("--capture-desktop")  # another peer answers first, naming the victim
            self.assertEqual(Picture.load_bmp(app.wait_capture(1)).size, (40, 30))
            self.assertTrue(os.path.isfile(victim))
            self.assertFalse(os.path.exists(os.path.join(folder, "shot-1.png")))
            for f in app.captures():
                os.unlink(f)

            app.request("--capture-desktop")  # another user's file
            self.assertEqual(Picture.load_bmp(app.wait_capture(1)).size, (40, 30))
            self.assertTrue(os.path.isfile(os.path.join(folder, "foreign-2.png")))


class PortalTargets(unittest.TestCase):
    """The active window through the portal: by its `target` option where the portal (version
    3) offers the active window among its AvailableTargets, without the picker; else through
    the picker (interactive), as before."""

    def test_the_active_window_by_target_where_offered(self):
        cases = [("version 3, the active window offered", ["--targets", "9"], {"interactive": False, "target": 8}),
                 ("version 3, only screen and picked window", ["--targets", "3"], {"interactive": True}),
                 ("version 1", [], {"interactive": True})]
        for name, targets, expected in cases:
            with self.subTest(name), GnomeDesktop(portal=False) as d:
                folder = os.path.join(d.root, "portal")
                os.mkdir(folder)
                d.command(["convert", "-size", "40x30", "xc:#3366cc", os.path.join(folder, "answer.png")])
                fake = d.start([sys.executable, "-B", os.path.join(HERE, "fake_screenshot_portal.py")] + targets
                               + [folder, "plain", "plain"], stdin=False)
                fake.wait_line("^ready$", 30)
                app = GnomeProgram(d)
                app.request("--capture-window")
                self.assertEqual(Picture.load_bmp(app.wait_capture(1)).size, (40, 30))
                with open(os.path.join(folder, "options-0.json")) as f:
                    options = json.load(f)
                self.assertEqual({k: v for k, v in options.items() if k in ("interactive", "target")}, expected)


def our_entry():
    """The package's desktop entry, running the program under test."""
    with open(PACKAGE_ENTRY, encoding="utf-8") as f:
        return program_entry(f.read(), os.environ["ZOL_BINARY"])


def shortcuts_dialog(d):
    """The desktop's "Add Keyboard Shortcuts" dialog, read to its buttons, while it is shown."""
    _, GLib = gio()
    for w in d.a11y.windows():
        if w["name"] == SHORTCUTS_DIALOG:
            try:
                w = d.a11y.deep(w)
            except GLib.Error:
                continue  # gone meanwhile
            if d.a11y.find(w, "Add"):
                return w
    return None


class NamedProgram(unittest.TestCase):
    """One GNOME desktop (48 and later: its portal has the host registry) with the program's
    menu entry installed, a bus monitor from the start, and the program started anew per step;
    GRANT: the answer about pictures stored for our id beforehand (None: none)."""
    GRANT = None
    DCONF = False  # the desktop's settings in dconf (see GnomeDesktop)

    @classmethod
    def setUpClass(cls):
        cls.d = GnomeDesktop(entries=our_entry(), dconf=cls.DCONF).__enter__()
        try:
            if not cls.d.has_host_registry():
                raise unittest.SkipTest("the portal has no host registry (xdg-desktop-portal before 1.19): "
                                        "a program outside a sandbox cannot name itself")
            if cls.GRANT:
                cls.d.set_screenshot_permission(cls.GRANT, APP_ID)
            cls.monitor = cls.d.start(["dbus-monitor", "--session"], stdin=False)
            cls.monitor.wait_line(r"member=NameLost", 30)  # monitoring from here on
            cls.app = None
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.app:
            cls.app.proc.stop()
        cls.d.close()

    def start_program(self, answer_shortcuts=False, ini=OTHER_KEYS_INI):
        """The program (started again); `answer_shortcuts`: Add in the desktop's shortcut
        dialog, which the first start brings."""
        if self.app:
            self.app.proc.stop()
        type(self).app = GnomeProgram(self.d, ini=ini)
        if answer_shortcuts:
            dialog = wait_for(lambda: shortcuts_dialog(self.d), CAPTURE_SECONDS, "the shortcuts dialog", interval=0.2)
            self.d.a11y.press(dialog, "Add")
            wait_for(lambda: not shortcuts_dialog(self.d), 30, "the shortcuts dialog to close", interval=0.2)
        return self.app

    def press_until_captured(self, codes, what):
        """The keys `codes` pressed on the virtual keyboard until a 1920x1080 capture comes (a
        press before the shell has taken the shortcut is lost); skips on GNOME 50."""
        if self.d.shell_version() >= 50:
            self.skipTest("GNOME 50's shell takes no shortcut typed on mutter's virtual keyboard, the only "
                          "keyboard of a headless shell: the key is never Activated")
        before = len(self.app.captures())

        def pressed():
            self.d.press_key(*codes)
            try:
                return wait_for(lambda: len(self.app.captures()) > before, 3, "a capture", interval=0.1)
            except TimeoutError:
                return None
        wait_for(pressed, CAPTURE_SECONDS, "a capture from %s (the desktop's Activated)" % what, interval=0)
        self.assertEqual(Picture.load_bmp(self.app.wait_capture(before + 1)).size, (1920, 1080))

    def settings_note(self, pattern, what):
        """The settings window opened, and the text matching `pattern` in it."""
        self.app.request("--settings")
        return self.settings_saying(pattern, what)

    def settings_saying(self, pattern, what):
        """The text matching `pattern` in the shown settings window, once it is there."""
        return wait_for(lambda: self.d.a11y.window_text(SETTINGS_TITLE, pattern), 30,
                        "the settings window saying " + what, interval=0.2)


class OwnIdentity(NamedProgram):
    """GNOME 48 and later, with the program's desktop entry installed as the package does: the
    program names itself to the portal (jp.zol.ScreenShot) before it asks anything, and the
    desktop knows it by that id: its "Add Keyboard Shortcuts" dialog lists our two shortcuts
    by their descriptions with the settings' keys; Cancel there is shown in the settings
    window, Add binds the keys (shown there too), a press of them captures (screenshots
    allowed for our id), and the next start binds them again without a dialog. In order."""

    GRANT = "yes"

    def wait_dialog(self):
        return wait_for(lambda: shortcuts_dialog(self.d), CAPTURE_SECONDS,
                        "the desktop's %r dialog" % SHORTCUTS_DIALOG, interval=0.2)

    def test_1_named_first_then_asked_by_our_descriptions_and_a_cancel_shown(self):
        self.start_program()
        dialog = self.wait_dialog()
        texts = a11y.texts(dialog)
        for text in ("デスクトップ画面全体を取り込む", "アクティブウィンドウを取り込む", "Ctrl+1", "Ctrl+Alt+1"):
            self.assertIn(text, texts)

        def backend_session():
            calls = [m for m in bus_messages(self.monitor.lines)
                     if m["interface"] == "org.freedesktop.impl.portal.GlobalShortcuts" and m["member"] == "CreateSession"]
            return calls[-1] if calls else None
        self.assertIn(APP_ID, wait_for(backend_session, 10, "the backend's CreateSession on the bus")["strings"],
                      "the desktop was not told our id")
        messages = bus_messages(self.monitor.lines)
        ours = [m for m in messages if m["kind"] == "method call" and m["member"] == "CreateSession"
                and m["interface"] == "org.freedesktop.portal.GlobalShortcuts"][0]["sender"]
        first = [m for m in messages if m["kind"] == "method call" and m["sender"] == ours
                 and m["destination"] == "org.freedesktop.portal.Desktop"][0]
        self.assertEqual((first["interface"], first["member"], first["strings"]),
                         ("org.freedesktop.host.portal.Registry", "Register", [APP_ID]))
        answer = [m for m in messages if m["destination"] == ours and m["reply_serial"] == first["serial"]]
        self.assertEqual([m["kind"] for m in answer], ["method return"], answer)

        self.d.a11y.press(dialog, "Cancel")
        self.assertTrue(self.settings_note("ショートカットを登録しませんでした", "the desktop took no shortcuts"))

    def test_2_asked_again_at_the_next_start_and_add_binds_the_keys(self):
        self.start_program()
        self.d.a11y.press(self.wait_dialog(), "Add")
        note = self.settings_note(r"全体：.*1\b", "the keys the desktop assigned")
        self.assertRegex(note, r"ウィンドウ：.*1\b")

    def test_3_a_press_of_the_keys_captures(self):
        self.press_until_captured((self.d.KEY_LEFTCTRL, self.d.KEY_1), "Ctrl+1")
        self.assertEqual(self.d.screenshot_files(), [])

    def test_4_the_next_start_binds_without_a_dialog(self):
        self.start_program()
        self.assertTrue(self.settings_note(r"全体：.*1\b", "the keys the desktop assigned"))
        self.assertEqual([w["name"] for w in self.d.a11y.windows() if w["name"] == SHORTCUTS_DIALOG], [])
        self.app.proc.stop()


class FirstPermission(NamedProgram):
    """GNOME 48 and later, with the program's menu entry installed and no answer stored for it:
    the first capture shows our own window first; after 続ける the desktop's 「Allow Zol
    ScreenShot to Take Screenshots?」 comes up for it (answered on the virtual keyboard: Tab,
    Enter is Allow; Enter alone is Deny), and after Allow that capture completes; the program
    started again captures without any question; after Deny one box says where to allow it,
    and once allowed the next capture works; the settings window shows the stored answer and
    its button asks the desktop again. In order."""

    def questions(self):
        """How often the desktop has asked whether our program may take pictures (each
        question passes from the portal to its backend and on to the shell, on one handle)."""
        return len({m["objects"][0] for m in bus_messages(self.monitor.lines) if m["kind"] == "method call"
                    and m["interface"] == "org.freedesktop.impl.portal.Access" and m["member"] == "AccessDialog"
                    and APP_ID in m["strings"] and m["objects"]})

    def stored_answer(self):
        _, GLib = gio()
        try:
            table = self.d.call(PERMISSION_STORE, PERMISSION_STORE_PATH, PERMISSION_STORE, "Lookup",
                                GLib.Variant("(ss)", ("screenshot", "screenshot")), "(a{sas}v)")[0]
        except GLib.Error:
            return None
        return table.get(APP_ID)

    def our_windows(self):
        """Our window that comes before the desktop's question, while it is shown."""
        return self.d.a11y.shown_windows(PERMISSION_TITLE)

    def go_on_in_our_window(self):
        window = wait_for(self.our_windows, CAPTURE_SECONDS, "our window before the desktop's question",
                          interval=0.1)[0]
        self.assertIn("許可", "\n".join(a11y.texts(window)))
        self.d.a11y.press(window, "続ける")

    def answer_the_desktop(self, asked, keys, answer):
        """Answers the desktop's question (the one after `asked` earlier ones) with `keys` once
        it is up, until `answer` is stored (keys sent before the shell shows it are lost)."""
        wait_for(lambda: self.questions() > asked, CAPTURE_SECONDS,
                 "the desktop's question for our id (AccessDialog)", interval=0.1)

        def answered():
            for key in keys:
                self.d.press_key(key)
            try:
                return wait_for(lambda: self.stored_answer() == [answer], 3, "the answer stored", interval=0.1)
            except TimeoutError:
                return None
        wait_for(answered, CAPTURE_SECONDS, "the desktop to store %r for our id" % answer, interval=0)

    def test_1_first_capture_asks_in_our_window_then_allow_completes_it(self):
        self.start_program(answer_shortcuts=True)
        self.assertIsNone(self.stored_answer())
        self.app.request("--capture-desktop")
        self.go_on_in_our_window()
        self.answer_the_desktop(0, (self.d.KEY_TAB, self.d.KEY_ENTER), "yes")
        self.assertEqual(Picture.load_bmp(self.app.wait_capture(1)).size, (1920, 1080))
        self.assertEqual(self.questions(), 1)
        self.assertEqual(self.d.screenshot_files(), [], "the answer's picture (our window on it) was left")
        self.assertEqual(self.our_windows(), [], "our window stayed")

    def test_2_started_again_a_capture_asks_nothing(self):
        self.start_program()
        asked = self.questions()
        self.app.request("--capture-desktop")
        self.app.wait_capture(2)
        self.assertEqual(self.questions(), asked)
        self.assertEqual(self.our_windows(), [])

    def test_3_after_deny_one_box_says_where_to_allow_and_then_it_works(self):
        self.d.set_screenshot_permission(None, APP_ID)
        before, asked = len(self.app.captures()), self.questions()
        self.app.request("--capture-desktop")
        self.go_on_in_our_window()
        self.answer_the_desktop(asked, (self.d.KEY_ENTER,), "no")
        box, text = self.app.wait_error_box()
        self.assertIn("許可しませんでした", text)
        self.assertLess(text.index("プライバシー"), text.index("flatpak permission-set"),
                        "the desktop's settings come before the command")
        self.assertIn('screenshot "jp.zol.ScreenShot" yes', text)
        self.app.close_error_box(box)
        self.assertEqual(len(self.app.captures()), before)

        self.d.set_screenshot_permission("yes", APP_ID)
        self.app.request("--capture-desktop")
        self.app.wait_capture(before + 1)
        self.assertEqual(self.d.screenshot_files(), [])

    def test_4_the_settings_show_the_answer_and_ask_the_desktop_again_on_request(self):
        self.d.set_screenshot_permission("no", APP_ID)
        before, asked = len(self.app.captures()), self.questions()
        self.app.request("--settings")
        self.settings_saying("拒否されています", "the desktop refused")
        settings = self.d.a11y.shown_windows(SETTINGS_TITLE)[0]
        self.d.a11y.press(settings, "もう一度許可を求める")
        self.go_on_in_our_window()
        self.answer_the_desktop(asked, (self.d.KEY_TAB, self.d.KEY_ENTER), "yes")
        self.settings_saying("許可されています", "the desktop allowed it")
        self.assertIsNone(self.d.a11y.find(self.d.a11y.shown_windows(SETTINGS_TITLE)[0], "許可を求める"),
                          "the question still offered once allowed")
        self.assertEqual(self.our_windows(), [], "our window stayed")
        self.assertEqual(len(self.app.captures()), before, "the question's picture was saved")
        self.assertEqual(self.d.screenshot_files(), [], "the answer's picture was left")


class FirstPermissionFromAnotherProgram(NamedProgram):
    """GNOME 48 and later, no answer stored for our id, and the keyboard with another program (a
    solid window) when the first capture is asked for, as when a user presses our shortcut in
    an editor: our window before the desktop's question takes the focus from that program (the
    desktop asks only the focused program), and the capture that completes after Allow shows
    the screen as a bare portal picture taken next does, without our window. In order."""

    questions = FirstPermission.questions
    stored_answer = FirstPermission.stored_answer
    our_windows = FirstPermission.our_windows
    answer_the_desktop = FirstPermission.answer_the_desktop
    our_window_size = None  # (width, height) of our window, as AT-SPI read it
    with_our_window = None  # a bare portal picture while our window was shown

    def other_program_has_focus(self, other):
        said = [line for line in other.lines if line in ("active", "inactive")]
        return said[-1:] == ["active"]

    def test_1_our_window_takes_the_focus_from_another_program(self):
        self.d.set_screenshot_permission("yes")  # the test's own bare portal pictures ask nothing
        self.start_program(answer_shortcuts=True)
        self.assertIsNone(self.stored_answer())
        title, width, height, rgb = OTHER_PROGRAM
        other = self.d.start([os.path.join(os.environ["ZOL_BUILD_DIR"], "tests", "tools", "solid_window"),
                              title, str(width), str(height), rgb], stdin=False)
        wait_for(lambda: self.other_program_has_focus(other), 30,
                 "the other program's window to have the keyboard focus", interval=0.05)
        self.assertEqual(self.our_windows(), [])

        self.app.request("--capture-desktop")
        window = wait_for(self.our_windows, CAPTURE_SECONDS, "our window before the desktop's question",
                          interval=0.1)[0]
        continue_button = self.d.a11y.find(window, "続ける")
        self.assertIsNotNone(continue_button, "our window offers no 続ける")
        wait_for(lambda: STATE_ACTIVE in self.d.a11y.states(window)
                 and STATE_FOCUSED in self.d.a11y.states(continue_button), 30,
                 "our window to take the keyboard focus from the other program (AT-SPI: the window "
                 "active, 続ける focused)", interval=0.1)
        self.assertFalse(self.other_program_has_focus(other), "the other program kept the focus")
        self.assertEqual(self.questions(), 0, "the desktop asked before our window")
        type(self).our_window_size = self.d.a11y.extents(window)[2:]
        type(self).with_our_window = portal_picture(self, self.d)

        self.d.a11y.act(continue_button)
        self.answer_the_desktop(0, (self.d.KEY_TAB, self.d.KEY_ENTER), "yes")
        self.assertEqual(Picture.load_bmp(self.app.wait_capture(1)).size, (1920, 1080))
        self.assertEqual(self.questions(), 1)

    def test_2_the_first_capture_shows_no_window_of_ours(self):
        if not self.app.captures() or self.with_our_window is None:
            self.fail("no first capture to compare (the first step did not complete)")
        capture = Picture.load_bmp(self.app.captures()[0])
        width, rows = capture.width, capture.data
        # (A window hidden only after the capture is off the screen for the pictures below.)
        wait_for(lambda: not self.our_windows(), 30, "our window to be hidden after the first capture",
                 interval=0.1)
        area = self.our_window_size[0] * self.our_window_size[1]
        # Our window on the screen shows in a portal picture (else the check below is blind).
        bare = portal_picture(self, self.d)
        self.assertGreater(differing_pixels(self.with_our_window.data, bare.data, width), area // 2,
                           "our window not seen in a portal picture while it was shown")
        # The capture is the screen as the next bare picture shows it, but for what changes
        # meanwhile (the clock, a banner that comes or goes): less than a quarter of our window.
        pictures = [bare]

        def same_as_next():
            if differing_pixels(rows, pictures[-1].data, width) < area // 4:
                return True
            pictures.append(portal_picture(self, self.d))
            return False
        wait_for(same_as_next, 30, "a bare portal picture equal to the first capture (our window on it?)",
                 interval=0.2)


class KeysGnomeHolds(NamedProgram):
    """GNOME 48 and later with the settings' first keys, PrintScreen and Alt+PrintScreen, which
    GNOME's own screenshot tool holds: the desktop assigns them to us (Add), and a press would
    open its tool. The settings window says so; its button, once the user agrees, frees GNOME's
    bindings on those keys and asks for ours again, after which PrintScreen captures, in the
    same run of the program. The settings live in dconf, as on a user's desktop."""

    GRANT = "yes"
    DCONF = True

    def gsettings(self, key):
        return subprocess.run(["gsettings", "get", "org.gnome.shell.keybindings", key], env=self.d.env,
                              capture_output=True, text=True, timeout=30).stdout.strip()

    def test_the_settings_free_the_keys_and_then_printscreen_captures(self):
        self.start_program(answer_shortcuts=True, ini={"sall": 0, "sw": 0})
        self.assertEqual(self.gsettings("show-screenshot-ui"), "['Print']")
        self.settings_note("Print、<Alt>Print はデスクトップのスクリーンショット機能が先に使う",
                           "that GNOME's tool takes our keys")
        self.d.a11y.press(self.d.a11y.shown_windows(SETTINGS_TITLE)[0], "キーをデスクトップから外す")
        question = wait_for(lambda: [w for w in self.app.windows("^%s$" % ERROR_BOX_TITLE) if "alert" in w["role"]],
                            30, "our question before GNOME's keys change", interval=0.1)[0]
        self.assertIn("外して Zol ScreenShot に使わせますか", "\n".join(a11y.texts(question)))
        self.d.a11y.press(question, "Yes")
        wait_for(lambda: self.gsettings("show-screenshot-ui") == "@as []", 30, "GNOME's Print freed", interval=0.2)
        self.assertEqual(self.gsettings("screenshot-window"), "@as []")
        self.assertEqual(self.gsettings("screenshot"), "['<Shift>Print']", "a binding not on our keys changed")
        self.settings_saying(r"全体：.*\bPrint\n", "the keys the desktop assigned again")
        self.assertIsNone(self.d.a11y.find(self.d.a11y.shown_windows(SETTINGS_TITLE)[0], "キーをデスクトップから外す"),
                          "the button still offered once the keys are ours")
        self.assertEqual([w["name"] for w in self.d.a11y.windows() if w["name"] == SHORTCUTS_DIALOG], [],
                         "asked again for keys the user added")
        self.press_until_captured((self.d.KEY_SYSRQ,), "PrintScreen")


KEYS_TITLE = r"^デスクトップのキー - Zol ScreenShot$"
FREE_KEYS = "キーをデスクトップから外す"
OTHER_KEYS = "ほかのキーにする"
GNOME_TOOL_KEYS = {"show-screenshot-ui": "['Print']", "screenshot-window": "['<Alt>Print']",
                   "screenshot": "['<Shift>Print']"}


class LentKeysBase(NamedProgram):
    """The settings' first keys, PrintScreen and Alt+PrintScreen, which GNOME's own screenshot
    tool holds; the settings in dconf, as on a user's desktop."""

    GRANT = "yes"
    DCONF = True
    KEYS = {"sall": 0, "sw": 0}

    def gsettings(self, key, schema="org.gnome.shell.keybindings"):
        return subprocess.run(["gsettings", "get", schema, key], env=self.d.env,
                              capture_output=True, text=True, timeout=30).stdout.strip()

    def tool_keys(self):
        return {k: self.gsettings(k) for k in GNOME_TOOL_KEYS}

    def custom_keybindings(self):
        return self.gsettings("custom-keybindings", "org.gnome.settings-daemon.plugins.media-keys")

    def keys_window(self):
        return self.d.a11y.shown_windows(KEYS_TITLE)

    def boxes(self):
        return [w for w in self.app.windows("^%s$" % ERROR_BOX_TITLE) if "alert" in w["role"]]

    def answer_yes_to_the_question(self):
        """Our question before GNOME's keys change, answered Yes; its text."""
        question = wait_for(self.boxes, 30, "our question before GNOME's keys change", interval=0.1)[0]
        text = "\n".join(a11y.texts(question))
        self.assertIn("外して Zol ScreenShot に使わせますか", text)
        self.d.a11y.press(question, "Yes")
        wait_for(lambda: self.tool_keys()["show-screenshot-ui"] == "@as []", 30, "GNOME's Print freed", interval=0.2)
        self.assertEqual(self.gsettings("screenshot-window"), "@as []")
        self.assertEqual(self.gsettings("screenshot"), "['<Shift>Print']", "a binding not on our keys changed")
        return text


class KeysLentNeverTaken(LentKeysBase):
    """GNOME 48 and later: at the first start, once the desktop assigned PrintScreen and
    Alt+PrintScreen (Add), our own window says GNOME's tool takes them first and offers to free
    them or to choose other keys; it is shown once. GNOME's keys freed through the settings
    come back as they were when the program ends (no shortcut of ours is left behind), and
    are freed again at the next start without a question, after which PrintScreen captures.
    In order."""

    def test_1_the_first_start_says_gnome_holds_the_keys_in_a_window_of_its_own(self):
        self.assertEqual(self.tool_keys(), GNOME_TOOL_KEYS)
        self.start_program(answer_shortcuts=True, ini=self.KEYS)
        window = wait_for(self.keys_window, CAPTURE_SECONDS, "our window on the keys GNOME holds", interval=0.1)[0]
        self.assertIn("Print、<Alt>Print はデスクトップのスクリーンショット機能が先に使うため",
                      "\n".join(a11y.texts(window)))
        for label in (FREE_KEYS, OTHER_KEYS, "閉じる"):
            self.assertIsNotNone(self.d.a11y.find(window, label), "no button %r" % label)
        self.d.a11y.press(window, OTHER_KEYS)
        wait_for(lambda: self.d.a11y.shown_windows(SETTINGS_TITLE), 30, "the settings window", interval=0.1)
        wait_for(lambda: not self.keys_window(), 30, "our window to close", interval=0.1)
        self.assertEqual(self.tool_keys(), GNOME_TOOL_KEYS, "GNOME's keys changed without a yes")

    def test_2_the_window_is_not_shown_at_the_next_start(self):
        self.start_program(ini=self.KEYS)
        self.settings_note("Print、<Alt>Print はデスクトップのスクリーンショット機能が先に使う",
                           "that GNOME's tool takes our keys")
        self.assertEqual(self.keys_window(), [], "our window on the keys shown again")

    def test_3_freed_keys_come_back_when_the_program_ends(self):
        self.d.a11y.press(self.d.a11y.shown_windows(SETTINGS_TITLE)[0], FREE_KEYS)
        text = self.answer_yes_to_the_question()
        self.settings_saying(r"全体：.*\bPrint\n", "the keys the desktop assigned again")
        self.app.request("--quit")
        self.assertEqual(self.app.proc.wait(30), 0)
        self.assertEqual(self.tool_keys(), GNOME_TOOL_KEYS, "GNOME's keys not given back at the end")
        self.assertNotIn("zol", self.custom_keybindings(), "a shortcut of ours left behind")
        self.assertIn("gsettings reset org.gnome.shell.keybindings show-screenshot-ui", text,
                      "the question does not say how to get the keys back")

    def test_4_lent_again_at_the_next_start_without_a_question(self):
        self.start_program(ini=self.KEYS)
        wait_for(lambda: self.tool_keys()["show-screenshot-ui"] == "@as []", 60, "GNOME's Print freed again",
                 interval=0.2)
        self.assertEqual(self.gsettings("screenshot-window"), "@as []")
        self.assertEqual(self.boxes(), [], "asked again")
        self.settings_note(r"全体：.*\bPrint\n", "the keys the desktop assigned")
        self.assertEqual(self.keys_window(), [])
        self.press_until_captured((self.d.KEY_SYSRQ,), "PrintScreen")


class KeysFreedFromTheFirstWindow(LentKeysBase):
    """GNOME 48 and later: 「キーをデスクトップから外す」 in the window of the first start asks the
    same question as the settings window, and Yes frees GNOME's keys there and then."""

    def test_free_keys_from_the_first_window(self):
        self.start_program(answer_shortcuts=True, ini=self.KEYS)
        window = wait_for(self.keys_window, CAPTURE_SECONDS, "our window on the keys GNOME holds", interval=0.1)[0]
        self.d.a11y.press(window, FREE_KEYS)
        self.answer_yes_to_the_question()
        wait_for(lambda: not self.keys_window(), 30, "our window to close", interval=0.1)
        self.assertEqual([w["name"] for w in self.d.a11y.windows() if w["name"] == SHORTCUTS_DIALOG], [],
                         "asked again for keys the user added")
        self.app.request("--quit")
        self.assertEqual(self.app.proc.wait(30), 0)
        self.assertEqual(self.tool_keys(), GNOME_TOOL_KEYS, "GNOME's keys not given back at the end")


class NoPortal(unittest.TestCase):
    def test_error_box_names_the_packages_and_the_program_runs_on(self):
        with GnomeDesktop(portal=False) as d:
            app = GnomeProgram(d)
            app.request("--capture-desktop")
            box, text = app.wait_error_box()
            self.assertIn("xdg-desktop-portal", text)
            self.assertIn("xdg-desktop-portal-gnome", text)
            app.close_error_box(box)
            self.assertEqual(app.captures(), [])
            app.request("--settings")
            wait_for(lambda: app.windows(SETTINGS_TITLE), 20, "the settings window", interval=0.1)
            self.assertTrue(app.proc.running())


if __name__ == "__main__":
    unittest.main(verbosity=2)
