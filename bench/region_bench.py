"""Region capture on a private Xvfb desktop, the real program against scrot. Not a test: it
prints figures.

    python3 bench/region_bench.py [--presses N] BINARY [BINARY ...]

For 1920x1080 and 3840x2160 desktops, each binary in turn (an older build and the current
one, side by side in the same run), saving JPEG:

- the overlay: from the moment the program saw Shift+PrintScreen (its key-seen mark) to
  every overlay window drawn once (overlay-drawn), and from xdotool's start;
- the work after the release: from the end of the drag (region-picked) to the complete file
  (file-written), against a PrintScreen desktop capture's work after its picture
  (screen-copied to file-written) in the same run. Both hold the preview's 400 ms of pauses;
- memory: the resident size 3 s after each region capture, less the idle program's.

`scrot -o -q 80` (a program that starts, reads the whole screen and writes its JPEG) runs N
times between the binaries: the yardstick of the overlay's time (ratio = overlay / scrot).
All figures are medians.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from capture_speed_memory import StepLog, rss_kb, scrot_times, settled_rss  # noqa: E402
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

AFTER_SECONDS = 3.0
SIZES = ((1920, 1080), (3840, 2160))


def med(values):
    return statistics.median(values) if values else float("nan")


def file_done(folder):
    names = os.listdir(folder) if os.path.isdir(folder) else []
    return any(n.endswith(".jpg") for n in names) and not any(n.endswith(".tmp") for n in names)


def new_second():
    second = int(time.time())
    while int(time.time()) == second:  # a new second: the capture's name is new
        time.sleep(0.005)


def region(app, d, log, width, height):
    """{step: seconds since xdotool's start} of one region capture: Shift+PrintScreen, then a
    drag over the middle of the desktop."""
    app.clear_files()
    new_second()
    log.since_last()
    d.mouse_move(width // 4, height // 4)
    t = time.monotonic()
    d.key("shift+Print")
    wait_for(lambda: "overlay-drawn" in log.peek(), 30, "the overlay drawn (its mark)", interval=0.001)
    d.mouse_down()
    d.mouse_move(width * 3 // 4, height * 3 // 4)
    d.mouse_up()
    wait_for(lambda: file_done(app.save_folder), 30, "the region's file", interval=0.002)
    wait_for(lambda: "job-end" in log.peek(), 10, "the job's end mark")
    return {s: v - t for s, v in log.since_last().items()}


def desktop(app, d, log):
    """{step: seconds since xdotool's start} of one PrintScreen capture."""
    app.clear_files()
    new_second()
    log.since_last()
    t = time.monotonic()
    d.key("Print")
    wait_for(lambda: file_done(app.save_folder), 30, "the desktop capture's file", interval=0.002)
    wait_for(lambda: "job-end" in log.peek(), 10, "the job's end mark")
    return {s: v - t for s, v in log.since_last().items()}


def measure(d, binary, presses, width, height):
    os.environ["ZOL_BINARY"] = binary
    log_path = os.path.join(d.root, "steps-%d.log" % time.monotonic_ns())
    log = StepLog(log_path)
    app = App(d, {"printfile": 1, "filekind": 0}, env={"ZOL_STEP_LOG": log_path})
    try:
        app.wait_ready()
        os.makedirs(app.save_folder, exist_ok=True)
        idle = settled_rss(app.proc.pid)
        regions, growth = [], []
        for _ in range(presses):
            regions.append(region(app, d, log, width, height))
            wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")
            time.sleep(AFTER_SECONDS)
            growth.append(rss_kb(app.proc.pid) - idle)
        desktops = []
        for _ in range(presses):
            desktops.append(desktop(app, d, log))
            wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")
        return regions, desktops, idle, growth
    finally:
        app.proc.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presses", type=int, default=7)
    parser.add_argument("--sizes", default=",".join("%dx%d" % s for s in SIZES))
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    if not shutil.which("scrot"):
        sys.exit("scrot is needed (apt-get install scrot)")
    for width, height in [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]:
        with Desktop(tray=True, width=width, height=height, max_seconds=0) as d:
            d.command(["xsetroot", "-solid", "#304060"])
            scrot = []
            results = []
            for binary in args.binaries:
                scrot += scrot_times(d, args.presses)
                results.append((binary, measure(d, binary, args.presses, width, height)))
            scrot += scrot_times(d, args.presses)
            s = med(scrot)
            print("%dx%d scrot -q 80: median %.0f ms over %d runs" % (width, height, s * 1000, len(scrot)))
            for binary, (regions, desktops, idle, growth) in results:
                drawn = med([r["overlay-drawn"] for r in regions])
                from_key = med([r["overlay-drawn"] - r["key-seen"] for r in regions if "key-seen" in r])
                after = med([r["file-written"] - r["region-picked"] for r in regions])
                whole = med([r["file-written"] - r["screen-copied"] for r in desktops])
                print("%dx%d %s: overlay drawn %.0f ms from the key seen (%.0f ms from xdotool's start) "
                      "= x%.2f scrot; after the release to the file %.0f ms, a desktop capture after "
                      "its picture %.0f ms (x%.2f); memory 3 s after a region idle + %.1f MB (max + %.1f), "
                      "idle %.1f MB"
                      % (width, height, binary, from_key * 1000, drawn * 1000, from_key / s, after * 1000,
                         whole * 1000, after / whole, med(growth) / 1024, max(growth) / 1024, idle / 1024),
                      flush=True)


if __name__ == "__main__":
    main()
