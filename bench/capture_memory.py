"""Resident memory of the program around captures, with the real program on a private Xvfb
desktop.

    python3 bench/capture_memory.py [BINARY ...]      (default: $ZOL_BINARY)

For 1920x1080 and 3840x2160 desktops and each binary given (e.g. the current build and
an older one, measured side by side in the same run): the idle RSS once the program has
settled after its start, then ten PrintScreen captures to JPEG with the clipboard copy on,
and the RSS 3 s after each capture has finished (file in place, preview hidden). The
program keeps one picture for its preview and, while it owns the clipboard, one for the
clipboard: 2 x 6.2 MB at 1080p, 2 x 24.9 MB at 4K. Not a test: numbers vary with the
machine and its load.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

CAPTURES = 10
AFTER_SECONDS = 3.0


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


def capture(app, d):
    app.clear_files()
    d.key("Print")
    app.wait_file("jpg", timeout=60)
    wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")


def measure(d, binary):
    os.environ["ZOL_BINARY"] = binary
    app = App(d, {"printfile": 1, "filekind": 0, "sclip": 0})
    try:
        app.wait_ready()
        idle = settled_rss(app.proc.pid)
        after = []
        for _ in range(CAPTURES):
            capture(app, d)
            time.sleep(AFTER_SECONDS)
            after.append(rss_kb(app.proc.pid))
            time.sleep(1.05)  # the next capture gets a name of its own
        return idle, after
    finally:
        app.proc.stop()


def main():
    binaries = sys.argv[1:] or [os.environ["ZOL_BINARY"]]
    for width, height in ((1920, 1080), (3840, 2160)):
        with Desktop(tray=True, width=width, height=height, max_seconds=900) as d:
            d.command(["xsetroot", "-solid", "#304060"])
            results = []
            for binary in binaries:
                idle, after = measure(d, binary)
                results.append((binary, idle, after))
                print("%dx%d %s: idle %.1f MB; 3 s after each capture: %s MB; "
                      "max %.1f MB (idle + %.1f MB), last %.1f MB (idle + %.1f MB)"
                      % (width, height, binary, idle / 1024,
                         " ".join("%.1f" % (a / 1024) for a in after),
                         max(after) / 1024, (max(after) - idle) / 1024,
                         after[-1] / 1024, (after[-1] - idle) / 1024), flush=True)
            if len(results) > 1:
                base = results[0]
                for binary, idle, after in results[1:]:
                    print("%dx%d growth over idle, %s / %s: max %.2f, last %.2f"
                          % (width, height, binary, base[0],
                             (max(after) - idle) / max(1, max(base[2]) - base[1]),
                             (after[-1] - idle) / max(1, base[2][-1] - base[1])), flush=True)


if __name__ == "__main__":
    main()
