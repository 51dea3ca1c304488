"""The session-end notice of the platform layer: SIGTERM, SIGHUP and SIGINT end the
program through its normal ending steps."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from probe import start_probe  # noqa: E402


class SessionEnd(unittest.TestCase):
    def test_each_ending_signal_runs_the_ending_steps_and_exits_0(self):
        with Desktop(tray=True) as d:
            for signo in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(signal=signo):
                    p = start_probe(d, "--session", "--lock")
                    self.assertEqual(p.ask("grab 101 0 44", "^grab 101").string, "grab 101 ok")
                    self.assertEqual(p.ask("tray-add", "^tray-add").string, "tray-add Success")
                    d.wait_for(lambda: p.ask("tray-rect", "^tray-rect").string != "tray-rect none"
                               and d.command(["xdotool", "search", "--onlyvisible", "--class",
                                              "platform_probe"], check=False).split(), 10,
                               "the icon window")
                    p.signal(signo)
                    p.wait_line("^session-ending$", 10)
                    self.assertEqual(p.wait(10), 0, "ended by its event loop, not the signal")
                    # Nothing is left behind: the hotkey and the lock are free.
                    other = start_probe(d, "--lock")
                    self.assertIn("lock held", other.lines)
                    self.assertEqual(other.ask("grab 101 0 44", "^grab 101").string, "grab 101 ok")
                    other.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
