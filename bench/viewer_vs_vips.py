#!/usr/bin/env python3
"""The viewer's strip against vipsthumbnail on the same capture files, in one run.

    bench/viewer_vs_vips.py [--build DIR] [--files 200] [--runs 3] [--large 1000]

Makes FILES capture-like 1920 x 1080 JPEG files (bench/viewer_strip_fill --make), then, RUNS
times in turn: the viewer's first opening (an empty thumbnail cache in XDG_CACHE_HOME), its second
opening (the cache the first one wrote) and `vipsthumbnail -s 100x100` on the same files (written
to a folder of their own). Prints the medians and the ratios against vipsthumbnail. The viewer's
time is the scan (from the end of the 100 ms start timer until the strip is full); the time of the
whole process, start-up included, is printed beside it.

With --large N (0 skips it) the viewer also opens N captures: peak memory, the first thumbnail
after the window shows, and how long a press of "プレビューの更新" made during the scan waited to be
handled. Figures on a machine shared with other work are noisy: compare ratios of one run only.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

START_TIMER_MS = 100


def run_viewer(binary, folder, cache, extra=()):
    env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen")
    began = time.monotonic()
    out = subprocess.run([binary, *extra, folder], env=env, check=True, capture_output=True, text=True).stdout
    wall = (time.monotonic() - began) * 1000
    m = re.search(r"thumbnails (\d+)\s+first after (-?\d+) ms\s+strip full after (\d+) ms", out)
    if not m:
        sys.exit("unexpected output of viewer_strip_fill:\n" + out)
    result = {"count": int(m.group(1)), "first": int(m.group(2)), "full": int(m.group(3)), "wall": wall}
    rss = re.search(r"peak RSS (\d+) KB", out)
    result["rss_mb"] = int(rss.group(1)) / 1024 if rss else float("nan")
    press = re.search(r"press handled after (-?\d+) ms \(pressed at (-?\d+) ms, scan ended at (-?\d+) ms\)", out)
    if press:
        result["press"] = int(press.group(1))
        result["pressed_at"] = int(press.group(2))
    return result


def run_vips(files, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.mkdir(out_dir)
    began = time.monotonic()
    subprocess.run(["vipsthumbnail", "-s", "100x100", "-o", os.path.join(out_dir, "%s.jpg"), *files],
                   check=True, capture_output=True)
    return (time.monotonic() - began) * 1000


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.environ.get("ZOL_BUILD_DIR", os.path.join(here, "..", "build")))
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--large", type=int, default=1000)
    args = ap.parse_args()
    binary = os.path.join(args.build, "bench", "viewer_strip_fill")
    if not os.access(binary, os.X_OK):
        sys.exit("build the benchmark first: cmake --build build --target viewer_strip_fill")
    if not shutil.which("vipsthumbnail"):
        sys.exit("vipsthumbnail is missing (Debian package libvips-tools)")

    root = tempfile.mkdtemp(prefix="zol-viewer-vs-vips-")
    try:
        folder = os.path.join(root, "captures")
        os.mkdir(folder)
        subprocess.run([binary, "--make", folder, str(args.files)], check=True)
        files = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        print("%d capture files of %.0f KB each, %d runs, load average %.1f" %
              (len(files), os.path.getsize(files[0]) / 1024, args.runs, os.getloadavg()[0]))

        first, second, vips = [], [], []
        for r in range(args.runs):
            cache = os.path.join(root, "cache%d" % r)
            os.mkdir(cache)
            first.append(run_viewer(binary, folder, cache))
            second.append(run_viewer(binary, folder, cache))
            vips.append(run_vips(files, os.path.join(root, "vips")))
            for o in (first[-1], second[-1]):
                if o["count"] != len(files):
                    sys.exit("the viewer showed %d of %d files" % (o["count"], len(files)))

        def scan(o):
            return o["full"] - START_TIMER_MS

        v = statistics.median(vips)
        f_scan, s_scan = statistics.median(map(scan, first)), statistics.median(map(scan, second))
        f_wall, s_wall = statistics.median(o["wall"] for o in first), statistics.median(o["wall"] for o in second)
        print("vipsthumbnail -s 100x100      %7.0f ms" % v)
        print("viewer, first opening  scan   %7.0f ms  = %.2f x vips   (whole process %5.0f ms = %.2f x)" %
              (f_scan, f_scan / v, f_wall, f_wall / v))
        print("viewer, second opening scan   %7.0f ms  = %.2f x vips   (whole process %5.0f ms = %.2f x)" %
              (s_scan, s_scan / v, s_wall, s_wall / v))
        print("second / first opening (scan) %7.2f" % (s_scan / f_scan))

        if args.large > 0:
            big = os.path.join(root, "large")
            os.mkdir(big)
            subprocess.run([binary, "--make", big, str(args.large)], check=True)
            cache = os.path.join(root, "large-cache")
            os.mkdir(cache)
            cold = run_viewer(binary, big, cache)
            warm = run_viewer(binary, big, cache)
            press = run_viewer(binary, big, os.path.join(root, "press-cache"), ["--press-after", "500"])
            print("%d captures, first opening: strip full after %d ms, peak RSS %.0f MB, "
                  "first thumbnail %d ms after the window shows (%d ms of it the start timer)" %
                  (args.large, cold["full"], cold["rss_mb"], cold["first"], START_TIMER_MS))
            print("%d captures, second opening: strip full after %d ms, peak RSS %.0f MB, first thumbnail %d ms" %
                  (args.large, warm["full"], warm["rss_mb"], warm["first"]))
            print("press of the rescan button during the scan (made %d ms after the start, from outside the "
                  "event loop): handled %d ms later; %d thumbnails left in the stopped strip" %
                  (press["pressed_at"], press["press"], press["count"]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
