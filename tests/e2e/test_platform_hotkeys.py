"""Global hotkeys of the platform layer on a real X server, driven by xdotool."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from probe import start_probe  # noqa: E402

VK_SNAPSHOT, VK_TAB, VK_BACK, VK_0, VK_1 = 0x2C, 0x09, 0x08, 0x30, 0x31
MOD_ALT, MOD_CONTROL, MOD_SHIFT = 1, 2, 4


class Hotkeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.probes = []

    def tearDown(self):
        for p in self.probes:
            p.stop()
        # Leave the lock keys off for the next case.
        state = self.d.lock_state()
        if state["Num Lock"]:
            self.d.key("Num_Lock")
        if state["Caps Lock"]:
            self.d.key("Caps_Lock")

    def probe(self):
        p = start_probe(self.d)
        self.probes.append(p)
        return p

    def raw_grab(self, p, keycode, mask):
        return p.ask("rawgrab %d %d" % (keycode, mask), r"^rawgrab (ok|refused)$").group(1)

    def grab(self, p, hotkey_id, mods, vk):
        return p.ask("grab %d %d %d" % (hotkey_id, mods, vk), r"^grab %d (ok|refused)$" % hotkey_id).group(1)

    def press_and_expect(self, p, keys, expected_id):
        start = len(p.lines)
        self.d.key(keys)
        p.wait_line(r"^hotkey %d$" % expected_id, 15, start)

    def assert_not_delivered(self, p, keys, marker_keys, marker_id):
        """Presses `keys`, then a combination that is known to work; only the marker's
        hotkey may arrive (X delivers events in order, so nothing can come later)."""
        start = len(p.lines)
        self.d.key(keys)
        self.d.key(marker_keys)
        p.wait_line(r"^hotkey %d$" % marker_id, 15, start)
        got = [line for line in p.lines[start:] if line.startswith("hotkey")]
        self.assertEqual(got, ["hotkey %d" % marker_id], "after pressing " + keys)

    def test_every_table_row_is_delivered_with_every_lock_state(self):
        rows = [  # (id, modifiers, virtual key, xdotool keys)
            (101, 0, VK_SNAPSHOT, "Print"), (102, MOD_ALT, VK_SNAPSHOT, "alt+Print"),
            (101, MOD_CONTROL, VK_SNAPSHOT, "ctrl+Print"),
            (102, MOD_ALT | MOD_CONTROL, VK_SNAPSHOT, "ctrl+alt+Print"),
            (101, MOD_CONTROL, VK_0, "ctrl+0"), (102, MOD_ALT | MOD_CONTROL, VK_1, "ctrl+alt+1"),
            (101, MOD_CONTROL, VK_TAB, "ctrl+Tab"),
            (102, MOD_ALT | MOD_CONTROL, VK_BACK, "ctrl+alt+BackSpace"),
            # The region key's table: the desktop's rows with Shift.
            (103, MOD_SHIFT, VK_SNAPSHOT, "shift+Print"),
            (103, MOD_SHIFT | MOD_CONTROL, VK_SNAPSHOT, "shift+ctrl+Print"),
            (103, MOD_SHIFT | MOD_CONTROL, VK_0, "shift+ctrl+0"),
            (103, MOD_SHIFT | MOD_CONTROL, VK_1, "shift+ctrl+1"),
            (103, MOD_SHIFT | MOD_CONTROL, VK_TAB, "shift+ctrl+Tab"),
            (103, MOD_SHIFT | MOD_CONTROL, VK_BACK, "shift+ctrl+BackSpace"),
        ]
        p = self.probe()
        for lock_keys in ([], ["Num_Lock"], ["Caps_Lock"], ["Num_Lock", "Caps_Lock"]):
            for k in lock_keys:
                self.d.key(k)
            state = self.d.lock_state()
            self.assertEqual(state["Num Lock"], "Num_Lock" in lock_keys)
            self.assertEqual(state["Caps Lock"], "Caps_Lock" in lock_keys)
            for hotkey_id, mods, vk, keys in rows:
                with self.subTest(keys=keys, locks=lock_keys):
                    self.assertEqual(self.grab(p, hotkey_id, mods, vk), "ok")
                    self.press_and_expect(p, keys, hotkey_id)
            for k in lock_keys:
                self.d.key(k)
        p.ask("ungrab 101", "^ungrab 101$")
        p.ask("ungrab 102", "^ungrab 102$")
        p.ask("ungrab 103", "^ungrab 103$")

    def test_only_the_exact_combination_is_delivered(self):
        p = self.probe()
        self.assertEqual(self.grab(p, 101, MOD_CONTROL, VK_0), "ok")
        self.assertEqual(self.grab(p, 102, MOD_ALT, VK_SNAPSHOT), "ok")
        # Marker: Ctrl+0 works; the others must not reach the program.
        for keys in ("0", "shift+ctrl+0", "ctrl+alt+0", "ctrl+KP_Insert", "Print",
                     "ctrl+alt+Print", "shift+alt+Print"):
            with self.subTest(keys=keys):
                self.assert_not_delivered(p, keys, "ctrl+0", 101)

    def test_a_combination_held_elsewhere_is_refused_and_the_holder_keeps_it(self):
        first = self.probe()
        self.assertEqual(self.grab(first, 101, 0, VK_SNAPSHOT), "ok")
        second = self.probe()
        self.assertEqual(self.grab(second, 101, 0, VK_SNAPSHOT), "refused")
        # The other hotkey of the refused program is unaffected.
        self.assertEqual(self.grab(second, 102, MOD_ALT, VK_SNAPSHOT), "ok")
        self.press_and_expect(first, "Print", 101)
        self.press_and_expect(second, "alt+Print", 102)
        self.assertNotIn("hotkey 101", second.lines)
        # Released by its holder, the combination can be taken.
        first.ask("ungrab 101", "^ungrab 101$")
        self.assertEqual(self.grab(second, 101, 0, VK_SNAPSHOT), "ok")
        self.press_and_expect(second, "Print", 101)

    def test_a_partly_refused_grab_leaves_nothing_grabbed(self):
        # The key codes of Print, from the server's keymap.
        keymap = self.d.command(["xmodmap", "-pke"]).decode().splitlines()
        codes = [int(l.split()[1]) for l in keymap
                 if "=" in l and "Print" in l.split("=", 1)[1].split()]
        if len(codes) < 2:
            self.skipTest("Print has one key code on this keymap")
        holder = self.probe()
        # Another client holds only the last key code (no lock variants).
        self.assertEqual(self.raw_grab(holder, codes[-1], 0), "ok")
        p = self.probe()
        self.assertEqual(self.grab(p, 101, 0, VK_SNAPSHOT), "refused")
        # Had the first key code stayed grabbed by the refused program, this would fail.
        for mask in (0, 2, 16, 18):  # plain, Caps Lock, Num Lock, both
            self.assertEqual(self.raw_grab(holder, codes[0], mask), "ok", "mask %d" % mask)

    def test_the_same_combination_under_two_ids_is_refused(self):
        p = self.probe()
        self.assertEqual(self.grab(p, 101, 0, VK_SNAPSHOT), "ok")
        self.assertEqual(self.grab(p, 102, 0, VK_SNAPSHOT), "refused")
        self.press_and_expect(p, "Print", 101)

    def test_registering_an_id_again_replaces_its_combination(self):
        p = self.probe()
        self.assertEqual(self.grab(p, 101, 0, VK_SNAPSHOT), "ok")
        self.assertEqual(self.grab(p, 101, MOD_CONTROL, VK_TAB), "ok")
        self.press_and_expect(p, "ctrl+Tab", 101)
        other = self.probe()
        self.assertEqual(self.grab(other, 101, 0, VK_SNAPSHOT), "ok", "old combination released")

    def test_presses_reach_the_hotkey_while_the_programs_own_window_has_the_focus(self):
        p = self.probe()
        self.assertEqual(self.grab(p, 101, 0, VK_SNAPSHOT), "ok")
        self.assertEqual(self.grab(p, 102, MOD_ALT, VK_SNAPSHOT), "ok")
        p.ask("window 300 300 200 100 FocusedProbe", "^window shown$")
        wid = self.d.wait_for(lambda: self.d.windows_named("^FocusedProbe$"), 10, "window")[0]
        self.d.wait_for(lambda: self.d.active_window() == wid, 10, "window focused")
        self.press_and_expect(p, "Print", 101)
        self.press_and_expect(p, "alt+Print", 102)

    def test_held_key_repeats_deliver_again(self):
        p = self.probe()
        self.assertEqual(self.grab(p, 101, 0, VK_SNAPSHOT), "ok")
        start = len(p.lines)
        self.d.set_autorepeat(True)  # (the test desktop starts without it)
        self.d.key_down("Print")
        try:
            self.d.wait_for(lambda: sum(l == "hotkey 101" for l in p.lines[start:]) >= 3, 15,
                            "auto-repeat of a held hotkey")
        finally:
            self.d.key_up("Print")
            self.d.set_autorepeat(False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
