"""Programs on a test desktop (python3 standard library only): Process (one program, its own
process group, its output read line by line), Programs (the desktop's start(), run(),
command()), wait_for, DesktopError, how long a part may take to come up (START_SECONDS) and
the sanitizer options of programs on a desktop."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

# How long a part of the desktop may take to come up. Generous: on a loaded machine (other
# builds beside the tests) starting a program can take many seconds; a wait ends as soon
# as the part is there.
START_SECONDS = 30


def sanitizer_options(env, log_dir, wayland=False, readable_copy_in=None):
    """Adapts a sanitized build's options (scripts/test --sanitize) in `env` to a desktop:
    reports of every program on it go to `log_dir`, and close() fails when there is one.

    For Wayland clients (`wayland`): libwayland-client has no frame pointers, so the fast
    unwinder stops inside it, and a block kept by a library the client reaches through Qt's
    Wayland plugin would be reported without the frames that say whose it is. The slow
    unwinder shows them, so the suppressions can name those libraries and leave ours
    reported. (One such block: Mesa's software driver, which Qt's Wayland plugin loads for
    EGL, keeps its CPU topology on AMD Zen processors in a 128-byte block that its globals
    alone point to; the driver is unloaded before the leak check at exit, and with the fast
    unwinder the block looked like a leak of an unknown module on such machines only.)

    `readable_copy_in`: a folder where a copy of the suppressions file is put, for programs
    run as a user who cannot read the original."""
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in env:
            env[name] += ":log_path=" + os.path.join(log_dir, "sanitizer")
    if wayland and "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
    if readable_copy_in and "suppressions=" in env.get("LSAN_OPTIONS", ""):
        options = env["LSAN_OPTIONS"].split(":")
        for i, option in enumerate(options):
            if option.startswith("suppressions="):
                copy = os.path.join(readable_copy_in, "lsan.supp")
                shutil.copy(option[len("suppressions="):], copy)
                os.chmod(copy, 0o644)
                options[i] = "suppressions=" + copy
        env["LSAN_OPTIONS"] = ":".join(options)


class DesktopError(RuntimeError):
    """A part of the desktop could not be brought up."""


def wait_for(condition, timeout, what="condition", interval=0.02):
    """Polls `condition` until it returns a true value, which is returned.
    Raises TimeoutError naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Process:
    """A program started on the desktop, its own process group leader. Its stdout is
    collected line by line (`lines`, `wait_line`); stderr goes to a file (`stderr_text`)."""

    def __init__(self, args, env, cwd, log_dir, stdin=True):
        self.args = list(args)
        self._lines = []
        self._cond = threading.Condition()
        name = os.path.basename(self.args[0])
        self._err_path = tempfile.mktemp(prefix=name + ".", suffix=".stderr", dir=log_dir)
        self._err = open(self._err_path, "wb")
        self.popen = subprocess.Popen(
            self.args, env=env, cwd=cwd, start_new_session=True,
            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=self._err)
        self.pid = self.popen.pid
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.popen.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._cond:
                self._lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()
        try:
            self.popen.stdout.close()
        except OSError:
            pass

    @property
    def lines(self):
        with self._cond:
            return list(self._lines)

    def wait_line(self, pattern, timeout=10, start=0):
        """The first stdout line from index `start` on that matches the regular expression
        `pattern` (re.search); returns the match. TimeoutError (with what was seen) when
        none comes, also when the program ends first."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self._lines[start:]:
                    m = rx.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or (self.popen.poll() is not None and not self._reader.is_alive()):
                    raise TimeoutError("no line matching %r from %s; output: %r; stderr: %s" % (
                        pattern, self.args[0], self._lines[-20:], self.stderr_text()[-2000:]))
                self._cond.wait(min(left, 0.1))

    def send(self, line):
        """Writes one line to the program's stdin."""
        self.popen.stdin.write((line + "\n").encode())
        self.popen.stdin.flush()

    def ask(self, line, pattern, timeout=10):
        """Sends `line` and waits for the first later output line matching `pattern`."""
        start = len(self.lines)
        self.send(line)
        return self.wait_line(pattern, timeout, start)

    def stderr_text(self):
        try:
            with open(self._err_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def running(self):
        return self.popen.poll() is None

    def signal(self, signo):
        if self.running():
            os.kill(self.pid, signo)

    def wait(self, timeout=10):
        """The exit code; TimeoutError when the program is still running after `timeout`."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError("%s still running after %.1f s" % (self.args[0], timeout))

    def stop(self, grace=3.0):
        """Ends the whole process group: SIGTERM, then SIGKILL after `grace` seconds."""
        for signo, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pid, signo)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                self.popen.wait(wait)
                break
            except subprocess.TimeoutExpired:
                continue
        # Stragglers of the group (children that outlived the leader).
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        # A process outside the group that inherited the output pipe keeps the reader
        # waiting, and closing the pipe under a waiting reader blocks until it reads: the
        # pipe is then left to the reader, which ends once that process does (the desktop
        # ends such strays as it closes).
        self._reader.join(2)
        streams = [self.popen.stdin] + ([] if self._reader.is_alive() else [self.popen.stdout])
        for stream in streams:
            try:
                if stream:
                    stream.close()
            except OSError:
                pass
        self._err.close()


class _Adopted:
    """A Popen the desktop started itself, ended like a Process."""

    def __init__(self, popen):
        self.popen = popen
        self.pid = popen.pid

    def stop(self, grace=3.0):
        for signo, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pid, signo)
            except (ProcessLookupError, PermissionError):
                return
            try:
                self.popen.wait(wait)
                return
            except subprocess.TimeoutExpired:
                continue


class Programs:
    """Starting programs on the desktop and running short commands there. Each is ended
    when the desktop closes."""

    def start(self, args, stdin=True, env=None, cwd=None):
        """Starts a program on the desktop (its own process group; ended on close)."""
        p = Process(args, env=env or self.env, cwd=cwd or self.home, log_dir=self.log_dir,
                    stdin=stdin)
        self._procs.append(p)
        return p

    def run(self, args, **kw):
        """Same as start(); named for the program under test."""
        return self.start(args, **kw)

    def start_program(self, *args, env=None):
        """Starts the program under test ($ZOL_BINARY) with `args`; `env` adds to or
        overrides the desktop's environment (a value None removes the variable)."""
        binary = os.environ.get("ZOL_BINARY")
        if not binary:
            raise DesktopError("ZOL_BINARY is not set")
        full = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
            else:
                full[k] = v
        return self.start([binary] + list(args), env=full)

    def command(self, args, timeout=20, check=True, input=None):
        """Runs a short command on the desktop; returns its stdout (bytes)."""
        r = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout, input=input)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                        r.stderr.decode("utf-8", "replace")))
        return r.stdout

    def _quiet(self, args):
        try:
            return subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=10).returncode
        except subprocess.TimeoutExpired:
            return -1

    def _output(self, args):
        """A short command's stdout as stripped text ("" when it fails to run)."""
        try:
            r = subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return r.stdout.decode("utf-8", "replace").strip()

    def _log(self, name):
        try:
            with open(os.path.join(self.log_dir, name), "rb") as f:
                return f.read().decode("utf-8", "replace")[-2000:]
        except OSError:
            return ""

    def wait_for(self, condition, timeout, what="condition", interval=0.02):
        return wait_for(condition, timeout, what, interval)
