"""Capture time and resident memory in one run, the real program against scrot, on private Xvfb
desktops of 1920x1080 and 3840x2160. Not a test: it prints figures.

    python3 bench/capture_speed_memory.py [--presses N] [--rounds R] BINARY [BINARY ...]

Each binary (e.g. an older build and the current one, side by side in the same run) runs in
turn on the same desktop, PrintScreen saving JPEG with the clipboard copy on:

- in a row: N presses (default 7), the next as soon as the last file is in place and a new
  second has begun (the file name is the second). Per press: the time from the key press
  (xdotool started) to the CLIPBOARD owned by the program (XFixes selection notify) and to
  the complete JPEG file in the save folder. The capture work is press-to-file less the 400 ms
  of pauses with which the preview is brought to the front. Reported beside it: the same
  from the moment the X server had the key press (an XInput2 raw key event), which leaves
  out xdotool's own start (several milliseconds that a real key press does not take).
- after idling: N presses, each followed by 3 s without input, after which the resident
  memory (VmRSS) is read; compared with the memory of the idle program before the first
  press. The times of these presses are reported too (a capture after an idle spell).

Beside the ratios, where each step of a press happened (the program's own marks, written to
the file named by ZOL_STEP_LOG), as medians from the key event: the step's time since the key
event and since the step before it. A step's time since the one before is what it costs.
On X11, screen-read is the moment the X server has read the last band of the screen (the
preview of file output is asked for then), screen-copied the end of the conversion into the
capture's picture; preview-shown is the end of the program's own steps before it waits for the
preview to reach the screen (on-screen).

`scrot -o -q 80` (press-to-file for a program that starts, reads the screen and writes its
JPEG) runs N times between the binaries; its median is the yardstick: ratio = our capture
work / scrot. All figures are medians. With R rounds the binaries take turns R times (A B A
B ...), each a fresh start, and each binary's figures are the medians over all its rounds:
a slow spell of the machine then falls on both instead of on one.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

GENERIC_EVENT = 35
XI_RAW_KEY_PRESS = 13
XI_ALL_MASTER_DEVICES = 1

PAUSES = 0.400  # the preview's bring-to-front pauses, inside every press-to-file time
AFTER_SECONDS = 3.0
SIZES = ((1920, 1080), (3840, 2160))


class ClipboardWatch:
    """CLIPBOARD owner changes on the display, through XFixes, and key presses, through
    XInput2 raw events (libX11, libXfixes and libXi by ctypes)."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xf = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xf.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        self.xf.XFixesSelectSelectionInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                       ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.xf.XFixesQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("no XFixes")
        self.notify = event_base.value  # XFixesSelectionNotify
        clipboard = self.x.XInternAtom(self.dpy, b"CLIPBOARD", 0)
        self.xf.XFixesSelectSelectionInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), clipboard, 1)
        self.xi_opcode = self._select_raw_key_presses()
        self.event = ctypes.create_string_buffer(256)

    def _select_raw_key_presses(self):
        """The XInput opcode, raw key presses of every device selected on the root."""
        xi = ctypes.CDLL(ctypes.util.find_library("Xi"))
        opcode, first_event, first_error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        self.x.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [ctypes.POINTER(ctypes.c_int)] * 3
        if not self.x.XQueryExtension(self.dpy, b"XInputExtension", ctypes.byref(opcode),
                                      ctypes.byref(first_event), ctypes.byref(first_error)):
            raise RuntimeError("no XInput")
        major, minor = ctypes.c_int(2), ctypes.c_int(0)
        xi.XIQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        if xi.XIQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor)) != 0:
            raise RuntimeError("no XInput 2")

        class EventMask(ctypes.Structure):
            _fields_ = [("deviceid", ctypes.c_int), ("mask_len", ctypes.c_int),
                        ("mask", ctypes.POINTER(ctypes.c_ubyte))]
        bits = (ctypes.c_ubyte * 2)(0, 1 << (XI_RAW_KEY_PRESS - 8))
        mask = EventMask(XI_ALL_MASTER_DEVICES, 2, bits)
        xi.XISelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(EventMask), ctypes.c_int]
        xi.XISelectEvents(self.dpy, self.x.XDefaultRootWindow(self.dpy), ctypes.byref(mask), 1)
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XFlush(self.dpy)
        return opcode.value

    def drain(self):
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)

    def poll(self):
        """What came in since the last drain or poll: a set of "clipboard" and "key"."""
        seen = set()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)
            kind = ctypes.c_int.from_buffer(self.event).value
            if kind == self.notify:
                seen.add("clipboard")
            # XGenericEvent: type, serial, send_event, display, then extension and evtype.
            elif (kind == GENERIC_EVENT and ctypes.c_int.from_buffer(self.event, 32).value == self.xi_opcode
                  and ctypes.c_int.from_buffer(self.event, 36).value == XI_RAW_KEY_PRESS):
                seen.add("key")
        return seen

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def settled_rss(pid, timeout=30):
    """The RSS once two readings a second apart agree within 256 kB."""
    last = rss_kb(pid)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = rss_kb(pid)
        if abs(now - last) <= 256:
            return now
        last = now
    return last


def file_done(folder):
    names = os.listdir(folder) if os.path.isdir(folder) else []
    return any(n.endswith(".jpg") for n in names) and not any(n.endswith(".tmp") for n in names)


class StepLog:
    """The program's marks, read as they are appended: {step: monotonic seconds} per press."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def kept(self):
        return os.path.exists(self.path)

    def peek(self):
        offset = self.offset
        steps = self.since_last()
        self.offset = offset
        return steps

    def since_last(self):
        steps = {}
        if not os.path.exists(self.path):
            return steps
        with open(self.path) as f:
            f.seek(self.offset)
            text = f.read()
        complete = text[:text.rfind("\n") + 1]
        self.offset += len(complete.encode())
        for line in complete.splitlines():
            name, _, seconds = line.partition(" ")
            steps.setdefault(name, float(seconds))
        return steps


# The marks in the order a file-saving press passes them (encoded and file-prepared come from
# the encoder's thread, beside the preview's steps).
STEPS = ("key-seen", "job-start", "screen-read", "screen-copied", "clipboard", "preview-picture",
         "preview-shown", "on-screen", "pauses-end", "file-written", "job-end")
ASIDE = ("encoded", "file-prepared")


def press(app, d, watch, log):
    """(seconds to the clipboard, seconds to the file, seconds to the key press reaching the
    X server, {step: seconds since the key event}) of one PrintScreen press, from xdotool's
    start."""
    app.clear_files()
    second = int(time.time())
    while int(time.time()) == second:  # a new second: the capture's name is new
        time.sleep(0.005)
    watch.drain()
    log.since_last()
    clip = key = None
    t = time.monotonic()
    xdotool = subprocess.Popen(["xdotool", "key", "Print"], env=d.env)
    try:
        deadline = t + 60
        while True:
            now = time.monotonic()
            seen = watch.poll()
            if key is None and "key" in seen:
                key = now - t
            if clip is None and "clipboard" in seen:
                clip = now - t
            if file_done(app.save_folder):
                seen = watch.poll()
                if clip is None and "clipboard" in seen:
                    clip = time.monotonic() - t
                if log.kept():  # a build without the marks leaves no log
                    wait_for(lambda: "job-end" in log.peek(), 10, "the job's end mark")
                origin = t + (key if key is not None else 0.0)
                return clip, now - t, key, {s: v - origin for s, v in log.since_last().items()}
            if now > deadline:
                raise TimeoutError("no capture file within 60 s")
            time.sleep(0.001)
    finally:
        if xdotool.wait(timeout=30) != 0:
            raise RuntimeError("xdotool failed")


def scrot_times(d, runs):
    out = os.path.join(d.root, "scrot.jpg")
    times = []
    for _ in range(runs):
        t = time.monotonic()
        subprocess.run(["scrot", "-o", "-q", "80", out], env=d.env, check=True)
        times.append(time.monotonic() - t)
    return times


def measure(d, binary, presses, watch):
    os.environ["ZOL_BINARY"] = binary
    log_path = os.path.join(d.root, "steps-%d.log" % time.monotonic_ns())
    log = StepLog(log_path)
    app = App(d, {"printfile": 1, "filekind": 0, "sclip": 0}, env={"ZOL_STEP_LOG": log_path})
    try:
        app.wait_ready()
        os.makedirs(app.save_folder, exist_ok=True)
        idle = settled_rss(app.proc.pid)
        row = [press(app, d, watch, log) for _ in range(presses)]
        wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")
        time.sleep(AFTER_SECONDS + 2)  # the program idles: what it keeps for captures goes back
        after, spaced = [], []
        for _ in range(presses):
            spaced.append(press(app, d, watch, log))
            wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")
            time.sleep(AFTER_SECONDS)
            after.append(rss_kb(app.proc.pid))
        return {"idle": idle, "row": row, "spaced": spaced, "after": after}
    finally:
        app.proc.stop()


def print_steps(title, marks):
    """Per step, medians in ms: since the key event, and since the step before it."""
    parts, before = [], 0.0
    for step in STEPS + ASIDE:
        at = [m[step] for m in marks if step in m]
        if not at:
            continue
        since_key = med(at) * 1000
        if step in ASIDE:
            parts.append("%s %.1f" % (step, since_key))
            continue
        previous = [m[step] - m.get(prior, 0.0) for m in marks if step in m
                    for prior in [last_step_before(step, m)]]
        parts.append("%s %.1f (+%.1f)" % (step, since_key, med(previous) * 1000))
    print("%s steps from the key event, ms (+ since the step before): %s" % (title, "; ".join(parts)))


def last_step_before(step, marks):
    i = STEPS.index(step)
    for prior in reversed(STEPS[:i]):
        if prior in marks:
            return prior
    return None


def med(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presses", type=int, default=7)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    if not shutil.which("scrot"):
        sys.exit("scrot is needed (apt-get install scrot)")
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    for width, height in sizes:
        with Desktop(tray=True, width=width, height=height, max_seconds=0) as d:
            d.command(["xsetroot", "-solid", "#304060"])
            watch = ClipboardWatch(d.display)
            scrot = []
            results = [(binary, {"idle": [], "row": [], "spaced": [], "after": []}) for binary in args.binaries]
            try:
                for _ in range(args.rounds):
                    for binary, pooled in results:
                        scrot += scrot_times(d, args.presses)
                        r = measure(d, binary, args.presses, watch)
                        # Memory is counted from each start's own idle figure.
                        pooled["idle"].append(r["idle"])
                        pooled["after"] += [a - r["idle"] for a in r["after"]]
                        pooled["row"] += r["row"]
                        pooled["spaced"] += r["spaced"]
                scrot += scrot_times(d, args.presses)
            finally:
                watch.close()
            s = med(scrot)
            print("%dx%d scrot -q 80: median %.0f ms over %d runs" % (width, height, s * 1000, len(scrot)))
            for binary, r in results:
                for label, presses in (("in a row", r["row"]), ("after idling", r["spaced"])):
                    work = med([f for _, f, _, _ in presses]) - PAUSES
                    clip = med([c for c, _, _, _ in presses if c is not None])
                    keyed = [f - k for _, f, k, _ in presses if k is not None]
                    from_key = med(keyed) - PAUSES
                    print("%dx%d %s %s: press to file %.0f ms, capture work %.0f ms = x%.2f scrot; "
                          "press to clipboard %.0f ms = x%.2f scrot; from the key event (%d of %d "
                          "seen): capture work %.0f ms = x%.2f scrot"
                          % (width, height, binary, label, (work + PAUSES) * 1000, work * 1000, work / s,
                             clip * 1000, clip / s, len(keyed), len(presses), from_key * 1000,
                             from_key / s))
                    print_steps("%dx%d %s %s" % (width, height, binary, label), [p[3] for p in presses])
                idle, growth = med(r["idle"]), r["after"]
                print("%dx%d %s memory: idle %.1f MB; 3 s after each capture idle + %s MB; max idle + %.1f MB, "
                      "median idle + %.1f MB"
                      % (width, height, binary, idle / 1024, " ".join("%.1f" % (a / 1024) for a in growth),
                         max(growth) / 1024, med(growth) / 1024), flush=True)
            if len(results) > 1:
                base_name, base = results[0]
                for binary, r in results[1:]:
                    for key in ("row", "spaced"):
                        print("%dx%d %s / %s capture work (%s): x%.2f"
                              % (width, height, binary, base_name, key,
                                 (med([f for _, f, _, _ in r[key]]) - PAUSES) / (med([f for _, f, _, _ in base[key]]) - PAUSES)))


if __name__ == "__main__":
    main()
