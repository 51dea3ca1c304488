"""Region capture on a headless sway desktop, the real program against grim. Not a test: it
prints figures.

    ZOL_BINARY=build/zol-screenshot python3 bench/sway_region_bench.py [--rounds N] [--layouts one,two]

Layouts: `one`, a single 1920x1080 output; `two`, sway_capture_bench.py's HiDPI desktop
(2560x1440 at scale 2 beside a 1920x1080 output turned upright), with a region on the scale-2
output and one across both outputs.

Each round, in turn: `grim` of the whole desktop, `grim -g "X,Y WxH"` of the region and the
same with `-t ppm` (no compression), then `zol-screenshot --capture-region` to the running
program (the request sway's bindsym would run), a drag over the region once the overlay is
up, and `zol-screenshot --capture-desktop`. From the program's marks (ZOL_STEP_LOG):

- the overlay: from the request command's start, and from the job's start (the request's
  arrival), to every overlay window drawn once (overlay-drawn), against grim's whole run;
- the work after the release: from the end of the drag (region-picked) to the complete BMP
  file (file-written), against grim -g's whole run of the same rectangle, and against a
  desktop capture's work after its picture (screen-copied to file-written). The program's
  figures hold the preview's fixed pauses (100 + 300 ms); the ratios are of the work beyond
  them.

They alternate, so the machine's load falls on all alike. All figures are medians.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from capture_speed_memory import StepLog  # noqa: E402
from processes import wait_for  # noqa: E402
from sway_desktop import SwayDesktop, windows  # noqa: E402

PREVIEW_PAUSES = 0.4
PREVIEW_TITLE = "Zol VariduRozu2"
OVERLAY_TITLE = "Zol ScreenShot region"
BUS_NAME = "jp.zol.ScreenShot"

# name: (SwayDesktop options, logical layout size, {region name: (press, release)})
LAYOUTS = {
    "one": (dict(), (1920, 1080), {"1920x1080, the middle 960x540": ((480, 270), (1440, 810))}),
    "two": (dict(width=2560, height=1440, more_outputs=[(1920, 1080, 1280, 0)],
                 output_options={"HEADLESS-1": "scale 2", "HEADLESS-2": "transform 90"}),
            (2360, 1920),
            {"scale-2 output, 640x360 logical": ((320, 180), (960, 540)),
             "across scale 2 and upright scale 1, 1200x400": ((640, 160), (1840, 560))}),
}


def med(values):
    return statistics.median(values) if values else float("nan")


def new_second():
    second = int(time.time())
    while int(time.time()) == second:  # a new second: the capture's name is new
        time.sleep(0.005)


class Run:
    def __init__(self, d, log):
        self.d, self.log = d, log
        self.save = os.path.join(d.documents, "Zol ScreenShot Files")
        self.out_png = os.path.join(d.home, "out.png")

    def grim(self, *options):
        t = time.monotonic()
        self.d.command(["grim"] + list(options) + [self.out_png])
        return time.monotonic() - t

    def clear(self):
        for n in os.listdir(self.save) if os.path.isdir(self.save) else []:
            os.unlink(os.path.join(self.save, n))
        new_second()
        self.log.since_last()

    def file_done(self):
        names = os.listdir(self.save) if os.path.isdir(self.save) else []
        return any(n.endswith(".bmp") for n in names) and not any(n.endswith(".tmp") for n in names)

    def finished(self, what):
        wait_for(self.file_done, 30, what + "'s file", interval=0.002)
        wait_for(lambda: "job-end" in self.log.peek(), 10, "the job's end mark")
        wait_for(lambda: not any(w.get("name") in (PREVIEW_TITLE, OVERLAY_TITLE) for w in windows(self.d.tree())),
                 30, "the preview and the overlay to close")

    def region(self, press, release):
        """{step: seconds since the request command's start} of one region capture."""
        self.clear()
        self.d.pointer_to(*press)
        t = time.monotonic()
        self.d.command([self.d.programs["bin"], "--capture-region"])
        wait_for(lambda: "overlay-drawn" in self.log.peek(), 30, "the overlay drawn (its mark)", interval=0.001)
        outputs = len(self.d.output_names())
        # Drawn is not yet shown: the drag waits until sway has put every overlay full-screen.
        wait_for(lambda: len([w for w in windows(self.d.tree()) if w.get("name") == OVERLAY_TITLE
                              and w.get("fullscreen_mode") == 1]) == outputs, 30, "every overlay full-screen")
        self.d.drag(press, release)
        self.finished("the region")
        return {s: v - t for s, v in self.log.since_last().items()}

    def desktop(self):
        """{step: seconds since the request command's start} of one desktop capture."""
        self.clear()
        t = time.monotonic()
        self.d.command([self.d.programs["bin"], "--capture-desktop"])
        self.finished("the desktop capture")
        return {s: v - t for s, v in self.log.since_last().items()}


def measure(layout, rounds):
    options, logical, regions = LAYOUTS[layout]
    with SwayDesktop(pointer=True, programs={"bin": os.environ["ZOL_BINARY"]}, max_seconds=900,
                     config_lines=['for_window [title="^%s$"] floating enable' % PREVIEW_TITLE,
                                   'no_focus [title="^%s$"]' % PREVIEW_TITLE], **options) as d:
        with open(os.path.join(d.config_home, "zerid.ini"), "w") as f:
            f.write("[zerid]\nprintfile=1\nfilekind=1\nsclip=0\n")
        log_path = os.path.join(d.home, "steps.log")
        d.give_to_user(d.home)
        d.layout_size = logical
        d.start_program(env={"ZOL_STEP_LOG": log_path})
        wait_for(lambda: d.bus_has(BUS_NAME), 60, "the program on the session bus")
        run = Run(d, StepLog(log_path))
        whole = []
        for name, (press, release) in regions.items():
            (x0, x1), (y0, y1) = sorted((press[0], release[0])), sorted((press[1], release[1]))
            geometry = "%d,%d %dx%d" % (x0, y0, x1 - x0, y1 - y0)
            grim_g, grim_ppm, ours, desktops = [], [], [], []
            for _ in range(rounds):
                whole.append(run.grim())
                grim_g.append(run.grim("-g", geometry))
                grim_ppm.append(run.grim("-g", geometry, "-t", "ppm"))
                ours.append(run.region(press, release))
                desktops.append(run.desktop())
            g, gg, gp = med(whole), med(grim_g), med(grim_ppm)
            drawn = med([r["overlay-drawn"] for r in ours])
            drawn_job = med([r["overlay-drawn"] - r["job-start"] for r in ours])
            after = med([r["file-written"] - r["region-picked"] for r in ours])
            after_desktop = med([r["file-written"] - r["screen-copied"] for r in desktops])
            work = after - PREVIEW_PAUSES
            print("headless sway %s, %s, %d rounds (medians):" % (layout, name, rounds))
            print("  grim (whole desktop) %.0f ms; grim -g \"%s\" %.0f ms; with -t ppm %.0f ms"
                  % (g * 1000, geometry, gg * 1000, gp * 1000))
            print("  overlay drawn: %.0f ms from the request command's start = x%.2f grim; %.0f ms from"
                  " the job's start" % (drawn * 1000, drawn / g, drawn_job * 1000))
            print("  after the release to the file: %.0f ms, beyond the %.0f ms of pauses %.0f ms = x%.2f grim -g,"
                  " x%.2f grim -g -t ppm; a desktop capture after its picture %.0f ms (beyond the pauses %.0f ms)"
                  % (after * 1000, PREVIEW_PAUSES * 1000, work * 1000, work / gg, work / gp,
                     after_desktop * 1000, (after_desktop - PREVIEW_PAUSES) * 1000), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--layouts", default=",".join(LAYOUTS))
    args = parser.parse_args()
    for layout in args.layouts.split(","):
        measure(layout, args.rounds)


if __name__ == "__main__":
    main()
