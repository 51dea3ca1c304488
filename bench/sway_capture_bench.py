"""Desktop capture on a headless sway desktop (1920x1080): the program against grim.

    ZOL_BINARY=build/zol-screenshot python3 bench/sway_capture_bench.py [rounds]

Each round, in turn: `grim out.png` (its whole run: connect, screencopy, PNG file), and
`zol-screenshot --capture-desktop` to the running program, timed from the command's start
until the finished BMP file is in the save folder (with the clipboard copy on, as a user has
it). The program's time includes the preview's fixed pauses (100 + 300 ms); the figure to
quote is the program's work beyond them against grim's run, as a ratio of the medians. The
two alternate, so the machine's load falls on both alike. Also the program's resident
memory after start and after the captures (each read once the preview has closed and the
figure has settled). Not a test: numbers vary with the machine's load.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402

PREVIEW_PAUSES = 0.4
PREVIEW_TITLE = "Zol VariduRozu2"


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def program_pid(d):
    """The program's own pid (the Process is setpriv's, which execs it: the same pid)."""
    return d.app.pid


def settled_rss(pid, timeout=30):
    last = rss_kb(pid)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = rss_kb(pid)
        if abs(now - last) <= 256:
            return now
        last = now
    return last


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                   'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                     programs={"bin": os.environ["ZOL_BINARY"]}, max_seconds=900) as d:
        save = os.path.join(d.documents, "Zol ScreenShot Files")
        with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
            f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=0\n")
        d.give_to_user(d.home)
        d.app = d.start_program()
        wait_for(lambda: d.bus_has("jp.zol.ScreenShot"), 60, "the program on the session bus")
        idle = settled_rss(program_pid(d))
        out_png = os.path.join(d.home, "out.png")

        def grim():
            t = time.monotonic()
            d.command(["grim", out_png])
            return time.monotonic() - t

        def ours():
            for n in os.listdir(save):
                os.unlink(os.path.join(save, n))
            time.sleep(1.05)  # a new second, so the file name is new
            t = time.monotonic()
            d.command([d.programs["bin"], "--capture-desktop"])
            while True:
                names = os.listdir(save)
                if any(n.endswith(".bmp") for n in names) and not any(n.endswith(".tmp") for n in names):
                    took = time.monotonic() - t
                    break
                time.sleep(0.002)
            wait_for(lambda: not any(w.get("name") == PREVIEW_TITLE for w in windows(d.tree())),
                     30, "the preview to close")
            return took

        grim_t, ours_t = [], []
        for _ in range(rounds):
            grim_t.append(grim())
            ours_t.append(ours())
        after = settled_rss(program_pid(d))
        g, o = statistics.median(grim_t), statistics.median(ours_t)
        print("headless sway %dx%d, %d rounds (medians, min..max):" % (d.width, d.height, rounds))
        print("  grim out.png                          %4.0f ms (%4.0f..%4.0f)"
              % (g * 1000, min(grim_t) * 1000, max(grim_t) * 1000))
        print("  zol-screenshot --capture-desktop      %4.0f ms (%4.0f..%4.0f), to the finished BMP"
              % (o * 1000, min(ours_t) * 1000, max(ours_t) * 1000))
        print("  beyond the preview's %3.0f ms of pauses %4.0f ms = %.2f x grim"
              % (PREVIEW_PAUSES * 1000, (o - PREVIEW_PAUSES) * 1000, (o - PREVIEW_PAUSES) / g))
        print("  resident memory: %.1f MB after start, %.1f MB after the captures"
              % (idle / 1024, after / 1024))


if __name__ == "__main__":
    main()
