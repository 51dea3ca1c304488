"""The program's two hotkeys on KDE Plasma's compositor (a headless kwin_wayland), through the
GlobalShortcuts portal (xdg-desktop-portal with its KDE backend) and kglobalaccel: the program
registers both with the keys of its settings, each activation gives one capture of its kind,
an activation during a capture is dropped, keys changed in the settings window (driven over
AT-SPI, as a screen reader would) are registered again when OK is pressed, and 終了 releases
them. And on Plasma 6, whose portal takes shortcuts only from a program it knows by an id: the
program names itself first, and its session is made under that id."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import A11Y_ENV, ensure_gi  # noqa: E402

ensure_gi()

from picture import bmp_size  # noqa: E402
from session_bus import bus_messages  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App, PREVIEW_TITLE, SETTINGS_TITLE, read_ini_pairs  # noqa: E402
from test_wayland_kwin import APP_ID, BUS_NAME, our_entry_desktop, skip_without_opengl, tool  # noqa: E402

# The component kglobalaccel makes of the portal session (its token names it).
COMPONENT = "/component/zol_screenshot"
# Qt key codes as kglobalaccel stores keys: Print, and Alt (0x08000000) with it.
QT_PRINT = 0x01000009
QT_ALT = 0x08000000
QT_CTRL = 0x04000000
QT_SHIFT = 0x02000000
INI = {"printfile": 1, "filekind": 1, "sclip": 1, "sall": 0, "sw": 0}
WINDOW = ("zol-green", 400, 300, "00c000")
CAPTURE_SECONDS = 60
# The KDE portal's question about a program's shortcuts (Plasma 6.4 and later).
SHORTCUTS_DIALOG = "Global Shortcuts Requested"


def run_command(d, *args):
    """The program run with `args` (a request to the running one), which must succeed."""
    r = subprocess.run([os.environ["ZOL_BINARY"]] + list(args), env=d.env, capture_output=True, timeout=30)
    assert r.returncode == 0, r.stderr.decode("utf-8", "replace")


class KWinShortcuts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = our_entry_desktop().__enter__()
        try:
            skip_without_opengl(cls.d)  # each activation must give a capture
            cls.d.let_the_bus_start_portals()
            caption, width, height, rgb = WINDOW
            w = cls.d.start([tool("solid_window"), caption, str(width), str(height), rgb], stdin=False)
            w.wait_line(r"^shown$", 30)
            wait_for(lambda: (cls.d.active_window() or {}).get("caption") == caption, 15, caption + " active")
            cls.app = App(cls.d, INI, env=A11Y_ENV)
            wait_for(lambda: cls.d.has_bus_name(BUS_NAME), 30, "the program on the bus")
            wait_for(lambda: len(cls.shortcuts()) == 3, 30, "the three shortcuts in kglobalaccel")
        except BaseException:
            cls.d.close()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.app.proc.stop()
        finally:
            cls.d.close()

    @classmethod
    def shortcuts(cls):
        """{name: [keys]} of the program's component in kglobalaccel; {} while it has none."""
        out = cls.d.bus_call("org.kde.kglobalaccel", COMPONENT, "org.kde.kglobalaccel.Component.allShortcutInfos",
                             check=False) or ""
        return {m.group(1): [int(k) for k in re.findall(r"\d+", m.group(2))]
                for m in re.finditer(r"\('([^']+)', '[^']*', '[^']*', '[^']*', '[^']*', '[^']*', \[([^\]]*)\]", out)}

    def active(self):
        out = self.d.bus_call("org.kde.kglobalaccel", COMPONENT, "org.kde.kglobalaccel.Component.isActive",
                              check=False)
        return out == "(true,)"

    def invoke(self, name):
        self.d.bus_call("org.kde.kglobalaccel", COMPONENT, "org.kde.kglobalaccel.Component.invokeShortcut", name)

    def preview_gone(self):
        preview = re.compile(PREVIEW_TITLE)
        wait_for(lambda: not any(preview.search(w["caption"]) for w in self.d.windows()), 30, "the preview to close")

    def test_1_both_keys_registered_with_the_settings_keys(self):
        self.assertEqual(self.shortcuts(), {"capture-desktop": [QT_PRINT], "capture-window": [QT_ALT | QT_PRINT],
                                            "capture-region": [QT_SHIFT | QT_PRINT]})
        self.assertTrue(self.active())

    def test_2_each_activation_is_one_capture_of_its_kind(self):
        caption, width, height, _ = WINDOW
        frame = next(w for w in self.d.windows() if w["caption"] == caption)
        for name, size in (("capture-desktop", (self.d.width, self.d.height)),
                           ("capture-window", (frame["width"], frame["height"]))):
            with self.subTest(shortcut=name):
                self.app.clear_files()
                self.invoke(name)
                path = self.app.wait_file("bmp")
                self.assertEqual(bmp_size(path), size)
                self.preview_gone()
                self.assertEqual(len(self.app.files()), 1)
                wait_for(lambda: (self.d.active_window() or {}).get("caption") == caption, 15, caption + " active")

    def test_3_an_activation_during_a_capture_is_dropped(self):
        self.app.clear_files()
        self.invoke("capture-desktop")
        self.invoke("capture-desktop")  # arrives while the first capture's preview is up
        self.app.wait_file("bmp")
        self.preview_gone()
        self.assertEqual(len(self.app.files()), 1, self.app.files())
        # A later activation is served again, once.
        self.app.clear_files()
        self.invoke("capture-desktop")
        self.app.wait_file("bmp")
        self.preview_gone()
        self.assertEqual(len(self.app.files()), 1, self.app.files())


    def portal_requests(self, monitor):
        """[(member, [preferred triggers])] of the GlobalShortcuts calls dbus-monitor saw."""
        calls, previous = [], ""
        for line in monitor.lines:
            if not line.startswith(" "):  # a new message
                m = re.match(r"method call .*interface=org\.freedesktop\.portal\.GlobalShortcuts; member=(\w+)", line)
                calls.append((m.group(1) if m else "", []))
            elif calls and previous.strip() == 'string "preferred_trigger"':
                t = re.match(r'\s*variant\s+string "([^"]*)"$', line)
                if t:
                    calls[-1][1].append(t.group(1))
            previous = line
        return [c for c in calls if c[0]]

    def hotkey_note(self, pattern):
        """The settings window's text on the keys, once it matches `pattern`."""
        return wait_for(lambda: self.d.a11y.window_text(SETTINGS_TITLE, pattern), 30,
                        "the settings window to say %r" % pattern, interval=0.1)

    def test_4_ok_with_changed_keys_registers_them_again(self):
        assigned = self.shortcuts()
        # The portal calls on the bus: what the program asks the desktop for.
        monitor = self.d.start(["dbus-monitor", "--session",
                                "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'"],
                               stdin=False)
        monitor.wait_line(r"member=NameLost", 30)  # monitoring from here on
        run_command(self.d, "--settings")
        window = self.d.a11y.wait_window(SETTINGS_TITLE, 30)
        self.hotkey_note(r"全体：Print\s+ウィンドウ：Alt\+Print\s+範囲：Shift\+Print")
        for label in ("Ctrl + PrintScreen", "Alt + Ctrl + PrintScreen"):
            item = self.d.a11y.press(window, label, roles=("radio button",))
            wait_for(lambda: self.d.a11y.checked(item), 10, label + " chosen")
        self.assertEqual(self.portal_requests(monitor), [], "nothing is registered before OK")
        self.d.a11y.press(window, "OK")
        wait_for(lambda: not self.d.a11y.shown_windows(SETTINGS_TITLE), 30, "the settings window to close")
        # A new session offers the new keys in CreateSession's list (where Plasma 5.27 takes
        # them from), then asks what the session holds. Plasma lists both shortcuts there, so
        # no BindShortcuts follows (on a later Plasma each one opens its dialog again).
        new = ["CTRL+Print", "CTRL+ALT+Print", "SHIFT+Print"]
        wait_for(lambda: ("CreateSession", new) in self.portal_requests(monitor), 30,
                 "CreateSession with the new keys", interval=0.1)
        wait_for(lambda: ("ListShortcuts", []) in self.portal_requests(monitor), 30,
                 "ListShortcuts of the new session", interval=0.1)
        stored = dict(read_ini_pairs(self.app.ini_path))
        self.assertEqual((stored["sall"], stored["sw"]), ("1", "1"))
        # Plasma keeps the keys it assigned under the session's token (the user changes them
        # in its own settings), and the settings window shows those.
        self.assertEqual(self.shortcuts(), assigned)
        run_command(self.d, "--settings")
        self.hotkey_note(r"全体：Print\s+ウィンドウ：Alt\+Print\s+範囲：Shift\+Print")
        self.d.a11y.press(self.d.a11y.wait_window(SETTINGS_TITLE, 30), "Cancel")
        wait_for(lambda: not self.d.a11y.shown_windows(SETTINGS_TITLE), 30, "the settings window to close")
        # The new session's shortcuts are served, once the desktop has bound them to it (an
        # activation before that has no session to go to).
        wait_for(self.active, 60, "the component to be active for the new session", interval=0.2)
        self.assertNotIn("BindShortcuts", [member for member, _ in self.portal_requests(monitor)])
        self.app.clear_files()
        self.invoke("capture-desktop")
        self.app.wait_file("bmp")
        self.preview_gone()
        self.assertEqual(len(self.app.files()), 1, self.app.files())

    def test_5_quit_releases_the_keys(self):
        run_command(self.d, "--quit")
        self.assertEqual(self.app.proc.wait(20), 0)
        wait_for(lambda: not self.active(), 60, "the component to be inactive")


class NamedToThePortal(unittest.TestCase):
    """Plasma 6 (xdg-desktop-portal 1.20 and later, which has the host registry; 1.22 refuses a
    shortcut session to a program it knows no id of), pictures or not: the program's first
    call to the portal registers jp.zol.ScreenShot and is taken, the KDE backend is asked for
    the session under that id, and the session is made. The desktop keeps our shortcuts under
    our id, with our descriptions and keys; a press reaches the program, and after a restart
    the program binds nothing (Plasma opens its shortcut settings, or its dialog, at each bind)
    and a press still reaches it."""

    def named_desktop(self):
        """The desktop with the portals and a bus monitor from here on."""
        d = our_entry_desktop(compose="Q").__enter__()
        self.addCleanup(d.close)
        d.let_the_bus_start_portals(dialogs=True)
        registry = d.bus_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                              "org.freedesktop.DBus.Properties.Get",
                              "org.freedesktop.host.portal.Registry", "version", check=False)
        if not registry:
            self.skipTest("the portal has no host registry (xdg-desktop-portal before 1.19)")
        # Pictures refused for our id beforehand: without OpenGL the program's capture goes to
        # the portal, whose question would otherwise stay open (and hold the KDE backend).
        d.bus_call("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
                   "org.freedesktop.impl.portal.PermissionStore.SetPermission",
                   "screenshot", "true", "screenshot", APP_ID, "['no']")
        monitor = d.start(["dbus-monitor", "--session"], stdin=False)
        monitor.wait_line(r"member=NameLost", 30)  # monitoring from here on
        return d, monitor

    def test_the_session_is_made_under_our_id(self):
        d, monitor = self.named_desktop()
        app = App(d, INI, env=A11Y_ENV)
        try:
            def made():
                messages = bus_messages(monitor.lines)
                asks = [m for m in messages if m["kind"] == "method call" and m["member"] == "CreateSession"
                        and m["interface"] == "org.freedesktop.portal.GlobalShortcuts"]
                if not asks:
                    return None
                ours = asks[0]["sender"]
                answers = [m for m in messages if m["kind"] == "signal" and m["member"] == "Response"
                           and m["destination"] == ours]
                return (messages, ours, answers[0]) if answers else None
            messages, ours, answer = wait_for(made, 60, "the answer to the program's CreateSession")
            first = [m for m in messages if m["kind"] == "method call" and m["sender"] == ours
                     and m["destination"] == "org.freedesktop.portal.Desktop"][0]
            self.assertEqual((first["interface"], first["member"], first["strings"]),
                             ("org.freedesktop.host.portal.Registry", "Register", [APP_ID]))
            replies = [m["kind"] for m in messages if m["destination"] == ours and m["reply_serial"] == first["serial"]]
            self.assertEqual(replies, ["method return"])
            backend = [m for m in messages if m["interface"] == "org.freedesktop.impl.portal.GlobalShortcuts"
                       and m["member"] == "CreateSession"]
            self.assertTrue(backend and APP_ID in backend[0]["strings"], "the backend was not told our id")
            self.assertEqual(answer["uints"][:1], [0], "the session was not made")
        finally:
            app.proc.stop()


    COMPONENT = "/component/" + APP_ID.replace(".", "_")

    def calls(self, interface, member):
        return [m for m in bus_messages(self.monitor.lines) if m["kind"] == "method call"
                and m["interface"] == interface and m["member"] == member]

    def kept(self):
        """{shortcut: (description, [keys])} the desktop keeps under our id with a key (after a
        Cancel in its dialog Plasma 6.7 keeps them with none)."""
        out = self.d.bus_call("org.kde.kglobalaccel", self.COMPONENT,
                              "org.kde.kglobalaccel.Component.allShortcutInfos", check=False) or ""
        found = {m.group(1): (m.group(2), [int(k) for k in re.findall(r"\d+", m.group(3)) if int(k)])
                 for m in re.finditer(r"\('([^']+)', '([^']*)', '[^']*', '[^']*', '[^']*', '[^']*', \[([^\]]*)\]", out)}
        return {name: shortcut for name, shortcut in found.items() if shortcut[1]}

    def dialog(self):
        """The desktop's question about our shortcuts (Plasma 6.4 and later), while shown."""
        return next(iter(self.d.a11y.shown_windows("^" + SHORTCUTS_DIALOG + "$")), None)

    def launch(self, step):
        """The program started, once its shortcut session is made and listed."""
        sessions = len(self.calls("org.freedesktop.impl.portal.GlobalShortcuts", "ListShortcuts"))
        app = App(self.d, INI, env=A11Y_ENV)
        self.addCleanup(app.proc.stop)
        wait_for(lambda: len(self.calls("org.freedesktop.impl.portal.GlobalShortcuts", "ListShortcuts")) > sessions,
                 30, "the new session's shortcuts listed (%s)" % step)
        return app

    def start(self, step):
        """The program started, and the desktop's question, or "kept": our shortcuts kept
        without one (Plasma 6.3, which opens its shortcut settings at a bind instead)."""
        app = self.launch(step)
        return app, wait_for(lambda: self.dialog() or (len(self.kept()) == 3 and "kept"), 60,
                             "the desktop's dialog or our shortcuts kept (%s)" % step, interval=0.2)

    def binds(self):
        return len(self.calls("org.freedesktop.impl.portal.GlobalShortcuts", "BindShortcuts"))

    def reaches_us(self, step):
        """A press of the desktop key (kglobalaccel's own invocation) is Activated for the
        program's session, and the program asks for the picture (KWin's or the portal's;
        neither gives one here without OpenGL)."""
        ours = self.calls("org.freedesktop.portal.GlobalShortcuts", "CreateSession")[-1]["sender"]

        def activations():
            return [m for m in bus_messages(self.monitor.lines) if m["member"] == "Activated"
                    and m["destination"] == ours and m["strings"][:1] == ["capture-desktop"]]

        def picture_requests():
            return (self.calls("org.kde.KWin.ScreenShot2", "CaptureWorkspace") +
                    self.calls("org.freedesktop.portal.Screenshot", "Screenshot"))
        before, asked = len(activations()), len(picture_requests())
        self.d.bus_call("org.kde.kglobalaccel", self.COMPONENT, "org.kde.kglobalaccel.Component.invokeShortcut",
                        "capture-desktop")
        wait_for(lambda: len(activations()) > before, 30, "Activated for the program's session (%s)" % step)
        wait_for(lambda: len(picture_requests()) > asked, CAPTURE_SECONDS,
                 "the program's request for the desktop's picture (%s)" % step)

    def settings_saying(self, pattern, what):
        run_command(self.d, "--settings")
        return wait_for(lambda: self.d.a11y.window_text(SETTINGS_TITLE, pattern), 30,
                        "the settings window saying " + what, interval=0.2)

    def test_our_shortcuts_are_kept_under_our_id_and_presses_reach_us_also_after_a_restart(self):
        self.d, self.monitor = self.named_desktop()
        app, shown = self.start("first start")
        if shown != "kept":
            texts = a11y.texts(self.d.a11y.deep(shown))
            self.assertIn("Zol ScreenShot wants to register the following 3 shortcuts:", texts)
            # Plasma lists the shortcuts in the order of their ids (capture-desktop,
            # capture-region, capture-window): each key once.
            self.assertEqual([t.strip() for t in texts if t.strip() in ("Print", "Alt+Print", "Shift+Print")],
                             ["Print", "Shift+Print", "Alt+Print"])
            self.d.a11y.press(shown, "OK")
            wait_for(lambda: len(self.kept()) == 3, 30, "our shortcuts kept after OK")
        self.assertEqual(self.kept(), {"capture-desktop": ("デスクトップ画面全体を取り込む", [QT_PRINT]),
                                       "capture-window": ("アクティブウィンドウを取り込む", [QT_ALT | QT_PRINT]),
                                       "capture-region": ("範囲を指定して取り込む", [QT_SHIFT | QT_PRINT])})
        self.settings_saying(r"全体：Print\s+ウィンドウ：Alt\+Print\s+範囲：Shift\+Print", "the keys the desktop assigned")
        self.reaches_us("after the first bind")
        binds = self.binds()
        app.proc.stop()

        app, shown = self.start("after a restart")
        self.assertEqual(shown, "kept", "the desktop asked again at the next start")
        self.reaches_us("after a restart")
        self.assertEqual(self.binds(), binds, "bound again at the next start: Plasma opens its dialog or its settings")

    def test_a_cancel_in_the_desktops_dialog_is_shown_and_not_asked_again(self):
        self.d, self.monitor = self.named_desktop()
        app, shown = self.start("first start")
        if shown == "kept":
            self.skipTest("this Plasma takes the shortcuts without a dialog of its own")
        self.d.a11y.press(shown, "Cancel")
        self.settings_saying("ショートカットを登録しませんでした", "the desktop took no shortcuts")
        self.assertEqual(self.kept(), {})
        app.proc.stop()
        # The user said no: the next start asks nothing, and the window says no key is set
        # (the desktop's own shortcut settings can set them).
        self.launch("the start after Cancel")
        self.settings_saying("全体：（未割り当て）", "that the desktop assigned no key")
        self.assertIsNone(self.dialog(), "asked again at the next start after Cancel")

if __name__ == "__main__":
    unittest.main()
