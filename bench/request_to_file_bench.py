"""Request from another program to capture file on disk, beside the key press, with the real
program on a private Xvfb desktop with its own session bus.

    ZOL_BINARY=build/zol-screenshot python3 bench/request_to_file_bench.py [runs]

For each round, in turn: the PrintScreen key press (xdotool), `zol-screenshot
--capture-desktop` and `gdbus call ... CaptureDesktop`, each timed from the start of the
command until the finished file is in the save folder. The three alternate, so the machine's
load falls on all of them alike; the figures to quote are the ratios of the medians. Not a
test: numbers vary with the machine's load.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from zol_app import App  # noqa: E402


def to_file(app, start, ext):
    """Seconds from calling `start` until the capture file is complete, and until `start`
    returned (the command's own run time)."""
    app.clear_files()
    time.sleep(1.05)  # a new second, so the name is new
    t = time.monotonic()
    start()
    returned = time.monotonic() - t
    while True:
        names = os.listdir(app.save_folder)
        if any(n.endswith("." + ext) for n in names) and not any(n.endswith(".tmp") for n in names):
            return time.monotonic() - t, returned
        time.sleep(0.002)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    binary = os.environ["ZOL_BINARY"]
    with Desktop(tray=True, session_bus=True, max_seconds=900) as d:
        client_env = {k: v for k, v in d.env.items() if k != "DISPLAY"}

        def command():
            subprocess.run([binary, "--capture-desktop"], env=client_env, check=True)

        def gdbus():
            subprocess.run(["gdbus", "call", "--session", "--dest", "jp.zol.ScreenShot", "--object-path",
                            "/jp/zol/ScreenShot", "--method", "jp.zol.ScreenShot.CaptureDesktop"],
                           env=d.env, check=True, stdout=subprocess.DEVNULL)

        ways = (("key press (xdotool key Print)", lambda: d.key("Print")),
                ("zol-screenshot --capture-desktop", command),
                ("gdbus call CaptureDesktop", gdbus))
        for kind, ext in ((1, "bmp"), (0, "jpg")):
            app = App(d, {"printfile": 1, "filekind": kind, "sclip": 1})
            app.wait_ready()
            times = {name: [] for name, _ in ways}
            returned = {name: [] for name, _ in ways}
            for _ in range(runs):
                for name, start in ways:
                    to, back = to_file(app, start, ext)
                    times[name].append(to)
                    returned[name].append(back)
            app.proc.stop()
            key_median = statistics.median(times[ways[0][0]])
            print("%dx%d %s, %d rounds:" % (d.width, d.height, ext, runs))
            for name, _ in ways:
                t = times[name]
                m = statistics.median(t)
                print("  %-34s median %4.0f ms (min %4.0f, max %4.0f)  %.2f x the key press;"
                      " the command itself %3.0f ms"
                      % (name, m * 1000, min(t) * 1000, max(t) * 1000, m / key_median,
                         statistics.median(returned[name]) * 1000))


if __name__ == "__main__":
    main()
