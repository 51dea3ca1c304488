"""Screen capture of the platform layer on a real X server: the root's pixels, clipping,
and the active window's frame."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from picture import Picture  # noqa: E402
from probe import start_probe  # noqa: E402

WHITE = (255, 255, 255)


def pattern(width, height):
    """The picture the probe paints into its windows (see platform_probe.cpp)."""
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(((x * 7) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF))
    return Picture(width, height, rows)


class Screen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(tray=False).__enter__()
        cls.p = start_probe(cls.d)
        cls.files = cls.d.root

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def capture(self, command):
        path = os.path.join(self.files, "capture.ppm")
        m = self.p.ask("%s %s" % (command, path), r"^(captured \d+ \d+|capture failed)$")
        self.assertTrue(m.group(1).startswith("captured"), command)
        return Picture.load(path)

    def active(self):
        m = self.p.ask("active", r"^active (.*)$").group(1)
        return None if m == "none" else tuple(int(v) for v in m.split())

    def show_window(self, kind, x, y, w, h, title):
        self.p.ask("%s %d %d %d %d %s" % (kind, x, y, w, h, title), "^window shown$")
        wid = self.d.wait_for(lambda: self.d.windows_named("^%s$" % title), 10, title)[0]
        self.d.wait_for(lambda: self.d.active_window() == wid, 10, title + " active")
        # Painted: the window's inside shows the pattern's first pixels.
        gx, gy, gw, gh = self.d.window_geometry(wid)
        self.d.wait_for(lambda: self.d.screenshot((gx, gy, gx + 2, gy + 2)).data
                        == pattern(2, 2).data, 10, title + " painted")
        return wid

    def test_desktop_is_the_root_and_its_copy_is_the_screen(self):
        self.assertEqual(self.p.ask("desktop", "^desktop").string, "desktop 0 0 1920 1080")
        self.show_window("window", 200, 150, 320, 240, "ScreenPattern")
        reference = self.d.settled_screenshot()
        wid = self.d.windows_named("^ScreenPattern$")[0]
        x, y, w, h = self.d.window_geometry(wid)
        for transfer in ("plain", "shm"):
            with self.subTest(transfer=transfer):
                self.p.ask("transfer " + transfer, "^transfer")
                for _ in range(2):  # the second copy reuses what the first set up
                    captured = self.capture("capture-desktop")
                    self.assertIsNone(captured.first_difference(reference))
                    # The window's inside is the pattern, pixel for pixel.
                    self.assertIsNone(captured.crop(x, y, x + w, y + h).first_difference(
                        pattern(w, h)))
        self.p.ask("transfer plain", "^transfer")

    def test_copies_go_on_when_another_client_destroys_the_screens_hidden_window(self):
        """Before each copy the screen waits for the notice of a change to a hidden window of
        its own; any client may destroy that window, and then copies must still come."""
        reference = self.d.settled_screenshot()
        for transfer in ("shm", "plain"):
            with self.subTest(transfer=transfer):
                self.p.ask("transfer " + transfer, "^transfer")
                self.assertIsNone(self.capture("capture-desktop").first_difference(reference))
                self.assertGreaterEqual(int(self.p.ask("destroy-hidden", r"^destroyed (\d+)$").group(1)), 1,
                                        "the screen's hidden window was not found")
                for _ in range(2):  # the first after the loss waits its bound, the next none
                    self.assertIsNone(self.capture("capture-desktop").first_difference(reference))
        self.p.ask("transfer plain", "^transfer")

    def test_a_window_shown_once_the_screen_says_its_pixels_are_read_is_not_in_the_capture(self):
        """A capture job shows its preview as soon as the screen says it has read the pixels,
        while they are still being converted: nothing shown from then on may be in the picture.
        The probe maps a red window over the whole screen at that moment, which the server
        shows at once (no window manager in between)."""
        reference = self.d.settled_screenshot()
        path = os.path.join(self.files, "covered.ppm")
        try:
            for transfer in ("shm", "plain"):
                with self.subTest(transfer=transfer):
                    self.p.ask("transfer " + transfer, "^transfer")
                    for _ in range(2):
                        m = self.p.ask("capture-then-cover " + path, r"^(captured \d+ \d+ \w+|capture failed)$")
                        self.assertEqual(m.group(1), "captured 1920 1080 covered")
                        self.assertIsNone(Picture.load(path).first_difference(reference))
                        # The red window did reach the screen, over the part read last.
                        self.assertEqual(self.d.screenshot((1900, 1060, 1901, 1061)).pixel(0, 0), (255, 0, 0))
                        self.p.ask("uncover", "^uncovered$")
        finally:
            self.p.ask("uncover", "^uncovered$")
            self.p.ask("transfer plain", "^transfer")

    def test_a_window_of_ours_hidden_just_before_the_copy_is_not_in_it(self):
        """A capture from the tray menu, or right after a window of the program closes: the
        program's own requests (the window's unmap) are carried out before the screen is read.
        The probe maps a solid window on Qt's connection, then unmaps it and copies the region
        at once; the copy must be the root's background as it was before."""
        region, colour = (1300, 650, 1700, 950), (0x12, 0xab, 0x34)
        reference = self.d.settled_screenshot(region)
        self.assertNotIn(bytes(colour), {reference.data[i:i + 3] for i in range(0, len(reference.data), 3)},
                         "the region holds the window's colour before the window is shown")
        path = os.path.join(self.files, "flashed.ppm")
        try:
            for transfer in ("shm", "plain"):
                self.p.ask("transfer " + transfer, "^transfer")
                for n in range(20):
                    with self.subTest(transfer=transfer, round=n):
                        m = self.p.ask("flash %d %d %d %d %02x%02x%02x %s" % (region + colour + (path,)),
                                       r"^(flashed \d+ \d+|flash not shown|capture failed)$")
                        self.assertEqual(m.group(1), "flashed 400 300",
                                         "the probe's window was not shown, or the copy failed")
                        pic = Picture.load(path)
                        difference = pic.first_difference(reference)
                        if difference:
                            held = sum(1 for i in range(0, len(pic.data), 3) if pic.data[i:i + 3] == bytes(colour))
                            self.fail("the copy holds %d pixels of the window hidden before it (%s)"
                                      % (held, difference))
        finally:
            self.p.ask("transfer plain", "^transfer")

    def test_parts_of_a_region_off_the_screen_are_white(self):
        reference = self.d.settled_screenshot()
        cases = [  # region (left, top, right, bottom)
            (-50, -40, 250, 160), (1800, 1000, 2000, 1100), (-10, 500, 1930, 510),
            (2000, 2000, 2100, 2050), (-300, -300, -100, -200),
        ]
        for transfer, region in [(t, r) for t in ("plain", "shm") for r in cases]:
            with self.subTest(region=region, transfer=transfer):
                self.p.ask("transfer " + transfer, "^transfer")
                pic = self.capture("capture %d %d %d %d" % region)
                l, t, r, b = region
                self.assertEqual((pic.width, pic.height), (r - l, b - t))
                for y in range(pic.height):
                    for x in range(pic.width):
                        sx, sy = l + x, t + y
                        on_screen = 0 <= sx < 1920 and 0 <= sy < 1080
                        want = reference.pixel(sx, sy) if on_screen else WHITE
                        if pic.pixel(x, y) != want:
                            self.fail("pixel %d,%d: %r, want %r" % (x, y, pic.pixel(x, y), want))

    def test_active_window_frame_is_the_window_managers_frame(self):
        proc, wid = self.d.open_message_window("frame test", "260x120+400+300")
        self.d.wait_for(lambda: self.d.active_window() == wid, 10, "xmessage active")
        frame = self.d.frame_of(wid)
        self.assertEqual(self.active(), frame)
        inside = self.d.window_geometry(wid)
        self.assertLess(frame[1], inside[1], "the title bar is part of the frame")
        # (the window and its frame may still be painting in the active look)
        settled = self.d.settled_screenshot(frame)
        pic = self.capture("capture-active")
        self.assertEqual((pic.width, pic.height), (frame[2] - frame[0], frame[3] - frame[1]))
        self.assertIsNone(pic.first_difference(settled))

        # The window goes away: openbox may still name it, which is no active window.
        proc.stop()
        self.d.wait_for(lambda: not self.d.windows_named("^zol-xmessage"), 10, "xmessage gone")
        def consistent():
            # Nothing, or the frame of another live window that took over.
            a = self.active()
            if a is None:
                return True
            other = self.d.active_window()
            return other in self.d.windows_named(".") and a == self.d.frame_of(other)
        self.d.wait_for(consistent, 10, "the vanished window to be forgotten")

    def test_client_side_shadow_is_not_part_of_the_frame(self):
        wid = self.show_window("frameless", 600, 400, 300, 200, "ShadowPattern")
        x, y, w, h = self.d.window_geometry(wid)
        self.assertEqual(self.active(), self.d.frame_of(wid))
        self.d.command(["xprop", "-id", str(wid), "-f", "_GTK_FRAME_EXTENTS", "32c", "-set",
                        "_GTK_FRAME_EXTENTS", "11, 12, 13, 14"])
        fl, ft, fr, fb = self.d.frame_of(wid)
        self.d.wait_for(lambda: self.active() == (fl + 11, ft + 13, fr - 12, fb - 14), 5,
                        "the frame less the extents")

    def rects(self, command):
        words = self.p.ask(command, r"^%s( .*)?$" % command).string.split()[1:]
        return [tuple(int(v) for v in words[i:i + 4]) for i in range(0, len(words), 4)]

    def test_monitors_are_randr_s_and_windows_come_in_stacking_order(self):
        self.assertEqual(self.rects("monitors"), [(0, 0, 1920, 1080)])
        proc_a, a = self.d.open_message_window("stack a", "300x150+100+100")
        self.d.wait_for(lambda: self.d.active_window() == a, 10, "the first window active")
        proc_b, b = self.d.open_message_window("stack b", "300x150+200+150")
        self.d.wait_for(lambda: self.d.active_window() == b, 10, "the second window active")
        # The second one, raised last, comes after the first (the lowest first).
        self.d.wait_for(lambda: [r for r in self.rects("windows")
                                 if r in (self.d.frame_of(a), self.d.frame_of(b))]
                        == [self.d.frame_of(a), self.d.frame_of(b)], 10,
                        "both frames, the second above the first")
        proc_a.stop()
        proc_b.stop()

    def test_stale_active_window_is_none(self):
        # Name a window that does not exist, as a window manager may leave behind.
        self.d.command(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32a", "-set",
                        "_NET_ACTIVE_WINDOW", "0x7fffff0"])
        self.assertIsNone(self.active())
        self.d.command(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32a", "-set",
                        "_NET_ACTIVE_WINDOW", "0x0"])
        self.assertIsNone(self.active())


if __name__ == "__main__":
    unittest.main(verbosity=2)
