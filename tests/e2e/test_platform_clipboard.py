"""The clipboard of the platform layer, read back by another client (xclip)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from picture import Picture  # noqa: E402
from probe import start_probe  # noqa: E402


class Clipboard(unittest.TestCase):
    def test_picture_reads_back_unchanged_in_every_asked_format(self):
        with Desktop(tray=False) as d:
            p = start_probe(d)
            for width, height in ((50, 40), (333, 17), (1, 1)):  # odd widths pad their rows
                with self.subTest(size=(width, height)):
                    expected_path = os.path.join(d.root, "clip.ppm")
                    self.assertEqual(p.ask("clip %d %d %s" % (width, height, expected_path),
                                           "^clip").string, "clip ok")
                    expected = Picture.load(expected_path)
                    targets = d.clipboard_targets()
                    for target in ("image/png", "image/bmp"):
                        self.assertIn(target, targets)
                        data = d.clipboard(target)
                        self.assertTrue(data, target)
                        got = d.to_picture(data)
                        self.assertIsNone(got.first_difference(expected), target)

    def test_another_owner_takes_the_clipboard_over(self):
        with Desktop(tray=False) as d:
            p = start_probe(d)
            p.ask("clip 8 8 %s" % os.path.join(d.root, "c.ppm"), "^clip ok$")
            other = d.start(["xclip", "-selection", "clipboard", "-i"], stdin=True)
            other.popen.stdin.write(b"plain text")
            other.popen.stdin.close()
            d.wait_for(lambda: d.clipboard("UTF8_STRING") == b"plain text", 10, "xclip to own it")
            self.assertNotIn("image/png", d.clipboard_targets())
            # And the probe can take it back.
            p.ask("clip 8 8 %s" % os.path.join(d.root, "c.ppm"), "^clip ok$")
            self.assertIn("image/png", d.clipboard_targets())


if __name__ == "__main__":
    unittest.main(verbosity=2)
