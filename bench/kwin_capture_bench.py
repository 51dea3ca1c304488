"""A whole desktop capture request on KDE Plasma's compositor, beside the bare KWin call it
is built on, with the real program on a private headless kwin_wayland (tests/e2e/kwin_desktop.py).

    ZOL_BINARY=build/zol-screenshot ZOL_BUILD_DIR=build python3 bench/kwin_capture_bench.py [rounds]

Each round, in turn:
- the bare call: tests/tools/kwin_screenshot_probe makes one org.kde.KWin.ScreenShot2
  CaptureWorkspace call and reads the pixels from its pipe; the figure is its own timing of
  that call (from sending it to the last byte), and beside it the tool's whole run as a
  process (start, bus connection, call, PPM file);
- our request: `zol-screenshot --capture-desktop`, timed from the start of the command until
  the finished BMP file is in the save folder, and the same less the preview's fixed 400 ms
  of pauses (it is shown and raised before the file is written).
The two alternate, so the machine's load falls on both alike; the figures to quote are the
ratios of the medians. Not a test: numbers vary with the machine's load.
"""

import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from processes import wait_for  # noqa: E402
from kwin_desktop import KWinDesktop  # noqa: E402
from zol_app import App, PREVIEW_TITLE  # noqa: E402

PREVIEW_PAUSES = 0.400  # the preview's two fixed pauses (100 + 300 ms) before the file is written


def tool(name):
    build = os.environ.get("ZOL_BUILD_DIR") or os.path.join(HERE, "..", "build")
    return os.path.abspath(os.path.join(build, "tests", "tools", name))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    binary = os.path.abspath(os.environ["ZOL_BINARY"])
    os.environ["ZOL_BINARY"] = binary  # the App helper starts it from the private home
    probe = tool("kwin_screenshot_probe")
    with KWinDesktop(screenshot_programs={"jp.zol.ScreenShot": binary, "zol-kwin-probe": probe},
                     max_seconds=1800) as d:
        d.start([tool("solid_window"), "zol-bench", "640", "480", "3080c0"], stdin=False).wait_line("^shown$", 30)
        app = App(d, {"printfile": 1, "filekind": 1, "sclip": 1})
        wait_for(lambda: d.has_bus_name("jp.zol.ScreenShot"), 30, "the program on the bus")
        preview = re.compile(PREVIEW_TITLE)
        out = os.path.join(d.root, "bare.ppm")

        def bare():
            t = time.monotonic()
            r = subprocess.run([probe, "workspace", out], env=d.env, capture_output=True, check=True)
            whole = time.monotonic() - t
            return float(re.match(rb"call ([0-9.]+) ", r.stdout).group(1)) / 1000, whole

        def ours():
            app.clear_files()
            time.sleep(1.05)  # a new second, so the file's name is new
            t = time.monotonic()
            subprocess.run([binary, "--capture-desktop"], env=d.env, check=True)
            while True:
                names = os.listdir(app.save_folder) if os.path.isdir(app.save_folder) else []
                if any(n.endswith(".bmp") for n in names) and not any(n.endswith(".tmp") for n in names):
                    break
                time.sleep(0.002)
            took = time.monotonic() - t
            wait_for(lambda: not any(preview.search(w["caption"]) for w in d.windows()), 30, "the preview to close")
            return took

        bare()  # the first capture after KWin's start also builds its shaders
        ours()
        calls, wholes, requests = [], [], []
        for _ in range(rounds):
            call, whole = bare()
            calls.append(call)
            wholes.append(whole)
            requests.append(ours())
        app.proc.stop()

    def line(name, values, peer=None):
        m = statistics.median(values)
        text = "  %-52s median %5.0f ms (min %5.0f, max %5.0f)" % (name, m * 1000, min(values) * 1000,
                                                                    max(values) * 1000)
        if peer:
            text += "  %.2f x the bare call" % (m / statistics.median(peer))
        print(text)

    print("%dx%d desktop, %d rounds:" % (d.width, d.height, rounds))
    line("bare ScreenShot2 CaptureWorkspace call", calls)
    line("bare call's tool, whole process", wholes, calls)
    line("zol-screenshot --capture-desktop to the BMP file", requests, calls)
    line("the same less the preview's 400 ms of pauses", [r - PREVIEW_PAUSES for r in requests], calls)


if __name__ == "__main__":
    main()
