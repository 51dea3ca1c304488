"""The single-instance lock of the platform layer: exclusive, per executable name and
display, released with the process."""

import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from probe import probe_path, start_probe  # noqa: E402


class InstanceLock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(wm=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def setUp(self):
        self.started = []

    def tearDown(self):
        for p in self.started:
            p.stop()

    def start(self, path=None, env=None):
        p = self.d.start([path or probe_path(), "--lock"], env=env)
        self.started.append(p)
        return p

    def first_line(self, p):
        return p.wait_line(r"^lock (held|busy|unguarded)$", 15).group(1)

    def test_of_simultaneous_starts_exactly_one_runs(self):
        for round_ in range(3):
            with self.subTest(round=round_):
                probes = [self.start() for _ in range(8)]
                answers = [self.first_line(p) for p in probes]
                self.assertEqual(sorted(answers), ["busy"] * 7 + ["held"])
                for p, a in zip(probes, answers):
                    if a == "busy":
                        self.assertEqual(p.wait(10), 3)
                holder = probes[answers.index("held")]
                holder.wait_line("^ready$")
                # Killed outright, the holder still frees the lock.
                holder.signal(9)
                holder.wait(10)

    def test_the_lock_is_per_executable_name_and_display(self):
        holder = self.start()
        self.assertEqual(self.first_line(holder), "held")
        copy = os.path.join(self.d.root, "probe copy")
        shutil.copy(probe_path(), copy)
        cases = [  # (executable, DISPLAY, expected)
            (None, self.d.display, "busy"),
            (None, self.d.display + ".0", "busy"),  # the same display
            (copy, self.d.display, "held"),         # another file name: another program
            (None, ":%d" % (int(self.d.display[1:]) + 1000), "held"),
        ]
        for path, display, expected in cases:
            with self.subTest(path=path, display=display):
                env = dict(self.d.env, DISPLAY=display)
                p = self.start(path, env)
                self.assertEqual(self.first_line(p), expected)
                p.stop()

    def test_without_a_private_runtime_folder_a_per_user_folder_serves(self):
        shared = os.path.join(self.d.root, "shared-runtime")
        os.makedirs(shared, exist_ok=True)
        os.chmod(shared, 0o755)  # open to others: not a runtime folder to trust
        fallback = "/tmp/zol-%d" % os.getuid()
        # The program's own folder there stays for the user's later starts; the test
        # leaves the machine as it found it.
        existed = set(os.listdir(fallback)) if os.path.isdir(fallback) else None
        self.addCleanup(self.remove_new_files, fallback, existed)
        for runtime in (None, shared, "relative/path"):
            with self.subTest(runtime=runtime):
                env = dict(self.d.env)
                env.pop("XDG_RUNTIME_DIR")
                if runtime:
                    env["XDG_RUNTIME_DIR"] = runtime
                first = self.start(env=env)
                self.assertEqual(self.first_line(first), "held")
                second = self.start(env=env)
                self.assertEqual(self.first_line(second), "busy")
                st = os.lstat(fallback)
                self.assertEqual(st.st_mode & 0o777, 0o700)
                self.assertTrue(any(re.match(r"platform_probe@", n) for n in os.listdir(fallback)))
                self.assertEqual(os.listdir(shared), [])
                first.stop()

    @staticmethod
    def remove_new_files(folder, existed):
        """Removes what appeared in `folder` since `existed` (its names then, or None when
        the folder itself is new, which goes too)."""
        if not os.path.isdir(folder):
            return
        for name in set(os.listdir(folder)) - (existed or set()):
            os.unlink(os.path.join(folder, name))
        if existed is None:
            os.rmdir(folder)

    def test_a_planted_link_is_not_followed(self):
        target = os.path.join(self.d.root, "victim")
        link = os.path.join(self.d.runtime_dir, "platform_probe@_%s.lock" % self.d.display[1:])
        os.symlink(target, link)
        try:
            p = self.start()
            self.assertEqual(self.first_line(p), "unguarded")  # runs, but without a guard
            self.assertFalse(os.path.exists(target))
        finally:
            os.unlink(link)


if __name__ == "__main__":
    unittest.main(verbosity=2)
