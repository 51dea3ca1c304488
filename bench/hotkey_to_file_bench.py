"""Hotkey press to capture file on disk, with the real program on a private Xvfb desktop.

    ZOL_BINARY=build/zol-screenshot python3 bench/hotkey_to_file_bench.py [runs]

For 1920x1080 and 3840x2160 desktops and the JPEG and BMP kinds: the time from the
PrintScreen key press (xdotool) until the finished file is in the save folder (it is
renamed into place when complete), and for comparison `scrot -q 80` on the same display.
Also the resident program's idle CPU time, wake-ups and memory. Not a test: numbers vary
with the machine's load.
"""

import glob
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


def proc_stat(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    status = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            k, _, v = line.partition(":")
            status[k] = v.strip()
    return ticks, int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"]), status["VmRSS"]


def press_to_file(app, d, key, ext):
    app.clear_files()
    time.sleep(1.05)  # a new second, so the name is new
    t = time.monotonic()
    d.key(key)
    while True:
        names = os.listdir(app.save_folder)
        if any(n.endswith("." + ext) for n in names) and not any(n.endswith(".tmp") for n in names):
            return time.monotonic() - t
        time.sleep(0.002)


def scrot_time(d, folder):
    out = os.path.join(folder, "scrot.jpg")
    t = time.monotonic()
    subprocess.run(["scrot", "-o", "-q", "80", out], env=d.env, check=True)
    return time.monotonic() - t


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    for width, height in ((1920, 1080), (3840, 2160)):
        with Desktop(tray=True, width=width, height=height, max_seconds=600) as d:
            for kind, ext in ((0, "jpg"), (1, "bmp")):
                app = App(d, {"printfile": 1, "filekind": kind})
                app.wait_ready()
                if kind == 0:
                    time.sleep(5)
                    t0, s0, _ = proc_stat(app.proc.pid)
                    time.sleep(10)
                    t1, s1, rss = proc_stat(app.proc.pid)
                    print("%dx%d idle 10 s: CPU %d ticks, %d context switches, RSS %s"
                          % (width, height, t1 - t0, s1 - s0, rss))
                times = [press_to_file(app, d, "Print", ext) for _ in range(runs)]
                _, _, rss = proc_stat(app.proc.pid)
                print("%dx%d %s: press to file median %.0f ms, min %.0f, max %.0f (RSS after %s)"
                      % (width, height, ext, statistics.median(times) * 1000, min(times) * 1000,
                         max(times) * 1000, rss))
                app.proc.stop()
            if shutil.which("scrot"):
                times = [scrot_time(d, d.root) for _ in range(runs)]
                print("%dx%d scrot -q 80: median %.0f ms, min %.0f, max %.0f"
                      % (width, height, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))


if __name__ == "__main__":
    main()
