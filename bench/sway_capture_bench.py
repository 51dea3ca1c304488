"""Desktop capture on a headless sway desktop: the program against grim.

    ZOL_BINARY=build/zol-screenshot python3 bench/sway_capture_bench.py [rounds] [--two-outputs]

One output of 1920x1080, or with --two-outputs a HiDPI desktop: 2560x1440 at scale 2 beside
a 1920x1080 output turned upright (3640x1920 pixels in all; every output's pixels are
copied 1:1, the upright one turned).

Each round, in turn: `grim out.png` (its whole run: connect, screencopy, PNG file) and
`grim -t ppm out.png` (the same without compression), then
`zol-screenshot --capture-desktop` to the running program about 1 s after its last capture
("in a row": the program still holds its compositor connection and buffers), then grim
again, then the request after a pause longer than the program keeps them ("cold"). The
request is timed from the command's start until the finished BMP file is in the save folder
(with the clipboard copy on, as a user has it). The program's time includes the preview's
fixed pauses (100 + 300 ms); the figure to quote is the program's work beyond them against
grim's run, as a ratio of the medians. They alternate, so the machine's load falls on all
alike. Also the program's resident memory (anonymous and file-backed) after start and after
the captures, once it has settled. Not a test: numbers vary with the machine's load.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from processes import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402

PREVIEW_PAUSES = 0.4
KEPT_SECONDS = 5.0  # how long the program keeps its connection and buffers after a capture
PREVIEW_TITLE = "Zol VariduRozu2"


def rss_kb(pid, field="VmRSS"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s for %d" % (field, pid))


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
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    rounds = int(args[0]) if args else 9
    layout = {}
    if "--two-outputs" in sys.argv:
        layout = dict(width=2560, height=1440, more_outputs=[(1920, 1080, 1280, 0)],
                      output_options={"HEADLESS-1": "scale 2", "HEADLESS-2": "transform 90"})
    with SwayDesktop(config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                   'no_focus [title="^%s$"]' % PREVIEW_TITLE],
                     programs={"bin": os.environ["ZOL_BINARY"]}, max_seconds=900, **layout) as d:
        save = os.path.join(d.documents, "Zol ScreenShot Files")
        with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
            f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=0\n")
        d.give_to_user(d.home)
        d.app = d.start_program()
        wait_for(lambda: d.bus_has("jp.zol.ScreenShot"), 60, "the program on the session bus")
        idle = settled_rss(program_pid(d))
        idle_parts = [rss_kb(program_pid(d), f) for f in ("RssAnon", "RssFile")]
        out_png = os.path.join(d.home, "out.png")

        def grim(*options):
            t = time.monotonic()
            d.command(["grim"] + list(options) + [out_png])
            return time.monotonic() - t

        def ours(pause):
            for n in os.listdir(save):
                os.unlink(os.path.join(save, n))
            time.sleep(pause)  # also a new second, so the file name is new
            t = time.monotonic()
            d.command([d.programs["bin"], "--capture-desktop"])
            command_t.append(time.monotonic() - t)
            while True:
                names = os.listdir(save)
                if any(n.endswith(".bmp") for n in names) and not any(n.endswith(".tmp") for n in names):
                    took = time.monotonic() - t
                    break
                time.sleep(0.002)
            wait_for(lambda: not any(w.get("name") == PREVIEW_TITLE for w in windows(d.tree())),
                     30, "the preview to close")
            return took

        grim_t, ppm_t, warm_t, cold_t, command_t = [], [], [], [], []
        for _ in range(rounds):
            grim_t.append(grim())
            ppm_t.append(grim("-t", "ppm"))
            warm_t.append(ours(1.05))
            grim_t.append(grim())
            cold_t.append(ours(KEPT_SECONDS + 0.5))
        time.sleep(KEPT_SECONDS + 1)  # the kept buffers are given back first
        after = settled_rss(program_pid(d))
        after_parts = [rss_kb(program_pid(d), f) for f in ("RssAnon", "RssFile")]
        g = statistics.median(grim_t)
        print("headless sway %s, %d rounds (medians, min..max):"
              % ("2560x1440 at scale 2 + 1920x1080 upright" if layout else "%dx%d" % (d.width, d.height), rounds))
        print("  grim out.png                            %4.0f ms (%4.0f..%4.0f)"
              % (g * 1000, min(grim_t) * 1000, max(grim_t) * 1000))
        p = statistics.median(ppm_t)
        print("  grim -t ppm (no compression; a harder yardstick) %4.0f ms (%4.0f..%4.0f)"
              % (p * 1000, min(ppm_t) * 1000, max(ppm_t) * 1000))
        for name, t in (("in a row", warm_t), ("cold", cold_t)):
            o = statistics.median(t)
            print("  zol-screenshot --capture-desktop, %-8s %4.0f ms (%4.0f..%4.0f) to the BMP;"
                  " beyond the %3.0f ms of pauses %4.0f ms = %.2f x grim"
                  % (name, o * 1000, min(t) * 1000, max(t) * 1000, PREVIEW_PAUSES * 1000,
                     (o - PREVIEW_PAUSES) * 1000, (o - PREVIEW_PAUSES) / g))
        c = statistics.median(command_t)
        print("  of which the request command's own run (start, D-Bus call): %3.0f ms" % (c * 1000))
        for name, t in (("in a row", warm_t), ("cold", cold_t)):
            o = statistics.median(t)
            print("  the program's capture work, %-8s (beyond the pauses, from the request's arrival):"
                  " %4.0f ms = %.2f x grim, %.2f x grim -t ppm"
                  % (name, (o - PREVIEW_PAUSES - c) * 1000, (o - PREVIEW_PAUSES - c) / g, (o - PREVIEW_PAUSES - c) / p))
        print("  resident memory: %.1f MB after start (anonymous %.1f, files %.1f),"
              " %.1f MB after the captures (anonymous %.1f, files %.1f)"
              % (idle / 1024, idle_parts[0] / 1024, idle_parts[1] / 1024,
                 after / 1024, after_parts[0] / 1024, after_parts[1] / 1024))


if __name__ == "__main__":
    main()
