"""The program's desktop capture through the Screenshot portal against a bare portal call,
on a private headless GNOME Shell (the permission granted in its permission store).

    ZOL_BINARY=build/zol-screenshot python3 bench/portal_capture_bench.py [rounds]

Each round, in turn:
- bare: a Screenshot portal call of our own (Gio, listening on the request first), until its
  Response, then the PNG file read into memory and removed;
- program: the CaptureDesktop request to the running program over the session bus, until
  the finished BMP file is in the save folder. Its preview window pauses a fixed 400 ms
  before the file is written; the figure "less the preview" takes them off.
The two alternate, so the machine's load falls on both alike; the figures to quote are the
ratios of the medians. Not a test: numbers vary with the machine's load.
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from gnome_desktop import GnomeDesktop, ensure_gi  # noqa: E402

ensure_gi()

from processes import wait_for  # noqa: E402
from zol_app import SAVE_FOLDER, write_ini  # noqa: E402

PREVIEW_PAUSES = 0.4  # seconds the preview window waits before the capture goes on


def bare(d):
    t = time.monotonic()
    code, results = d.portal_screenshot()
    path = results["uri"][len("file://"):]
    with open(path, "rb") as f:
        f.read()
    elapsed = time.monotonic() - t
    os.unlink(path)
    assert code == 0
    return elapsed


def program(d, folder):
    for n in os.listdir(folder) if os.path.isdir(folder) else []:
        os.unlink(os.path.join(folder, n))
    time.sleep(1.05)  # a new second, so the file name is new

    def done():
        names = os.listdir(folder) if os.path.isdir(folder) else []
        return any(n.endswith(".bmp") for n in names) and not any(
            n.endswith(".tmp") or n.startswith(".") for n in names)
    t = time.monotonic()
    d.call("jp.zol.ScreenShot", "/jp/zol/ScreenShot", "jp.zol.ScreenShot", "CaptureDesktop")
    wait_for(done, 60, "the capture file", interval=0.002)
    return time.monotonic() - t


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    with GnomeDesktop(max_seconds=1800) as d:
        d.set_screenshot_permission("yes")
        write_ini(os.path.join(d.config_home, "zerid.ini"), {"printfile": 1, "filekind": 1, "sclip": 1})
        proc = d.start_program()
        wait_for(lambda: d.name_has_owner("jp.zol.ScreenShot"), 60, "the program", interval=0.05)
        folder = os.path.join(d.documents, SAVE_FOLDER)
        bare(d)  # the portal's first call starts its services
        program(d, folder)
        times = {"bare": [], "program": []}
        for _ in range(rounds):
            times["bare"].append(bare(d))
            times["program"].append(program(d, folder))
        proc.stop()
        left = d.screenshot_files()
    b = statistics.median(times["bare"])
    p = statistics.median(times["program"])
    print("%d rounds, 1920x1080, GNOME Shell headless:" % rounds)
    for name, t in times.items():
        print("  %-8s median %4.0f ms (min %4.0f, max %4.0f)" % (
            name, statistics.median(t) * 1000, min(t) * 1000, max(t) * 1000))
    print("  program / bare: %.2f; less the preview's %d ms: %.2f" % (
        p / b, PREVIEW_PAUSES * 1000, (p - PREVIEW_PAUSES) / b))
    print("  portal pictures left in the home folder: %d" % len(left))


if __name__ == "__main__":
    main()
