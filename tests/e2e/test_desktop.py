"""The end-to-end harness itself: what it brings up is private and usable, and nothing
of it is left behind, also when a test fails inside it."""

import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie no longer runs anything.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


class DesktopHarness(unittest.TestCase):
    def test_full_desktop_comes_up_private_and_goes_away_completely(self):
        cups = os.geteuid() == 0 and os.path.exists("/usr/lib/cups/backend/cups-pdf")
        with Desktop(cups=cups) as d:
            pids = [p.pid for p in d._procs]
            root, queue_conf = d.root, d._cups_pdf_conf
            self.assertTrue(os.path.isdir(d.documents))
            self.assertEqual(stat.S_IMODE(os.stat(d.runtime_dir).st_mode), 0o700)
            self.assertEqual(d.env["HOME"], d.home)
            self.assertEqual(d.env["QT_QPA_PLATFORM"], "xcb")
            self.assertIn("1920x1080", d.command(["xdpyinfo"]).decode())
            self.assertTrue(d.selection_owner("WM_S0"), "openbox runs")
            self.assertTrue(d.selection_owner("_NET_SYSTEM_TRAY_S0"), "the tray runs")
            # openbox holds no Print binding of its own: the key is free to grab.
            with open(os.path.join(d.root, "openbox-rc.xml"), encoding="utf-8") as f:
                rc = f.read()
            self.assertIn("<keybind", rc)
            self.assertNotRegex(rc, r'<keybind key="(A-)?Print">')
            if cups:
                self.assertIn("system default destination: PDF",
                              d.command(["lpstat", "-d"]).decode())
                d.command(["lp", "-d", "PDF", "/usr/share/cups/data/testprint"])
                pdf = d.wait_for_printed(1)[0]
                self.assertTrue(pdf.startswith(d.pdf_dir))
                self.assertEqual(open(pdf, "rb").read(5), b"%PDF-")
        for pid in pids:
            self.assertFalse(alive(pid), "process %d left running" % pid)
        self.assertFalse(os.path.exists(root))
        if queue_conf:
            self.assertFalse(os.path.exists(queue_conf))

    def test_a_failure_inside_still_tears_everything_down(self):
        pids = []
        with self.assertRaises(ZeroDivisionError):
            with Desktop() as d:
                pids = [p.pid for p in d._procs]
                d.start(["sleep", "1000"], stdin=False)
                pids.append(d._procs[-1].pid)
                1 / 0
        self.assertTrue(pids)
        for pid in pids:
            self.assertFalse(alive(pid), "process %d left running" % pid)

    def test_what_left_the_process_groups_or_stays_mounted_is_ended(self):
        """A program that makes itself a session of its own (as a bus-activated service or
        a shell's child may) is ended with the desktop, and a file system mounted inside the
        desktop's folder (as the document portal mounts one in the runtime folder) is
        unmounted before the folder goes. Only what cannot be undone fails the close."""
        can_mount = os.geteuid() == 0
        with Desktop(wm=False, tray=False) as d:
            stray = d.start(["setsid", "--fork", "sleep", "1000"], stdin=False)
            stray.wait()
            strays = [(pid, name) for pid, name in d._desktop_processes() if name == "sleep"]
            self.assertEqual(len(strays), 1, d._desktop_processes())
            root = d.root
            mount = os.path.join(d.runtime_dir, "doc")
            if can_mount:
                os.mkdir(mount)
                d.command(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount])
                self.assertEqual(d.mounts_inside(d.root), [mount])
        self.assertFalse(alive(strays[0][0]), "the stray process was left running")
        self.assertFalse(os.path.exists(root))
        if can_mount:
            self.assertEqual(Desktop().mounts_inside(mount), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
