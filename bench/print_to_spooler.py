"""Time from a PrintScreen press to the print job handed to the spooler, with the real program
on a private desktop and cupsd (tests/e2e/desktop.py). Not a test: it prints numbers.

    ZOL_BINARY=build/zol-screenshot python3 bench/print_to_spooler.py [presses]

The job is handed over when cupsd has the document: the modification time of the job's data
file in the spool folder (cupsd keeps it after printing). The press time is taken just
before xdotool sends the key, so xdotool's own start-up is counted too. The interval includes
the preview's bring-to-front sequence, which keeps the preview up at least 400 ms on purpose."""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402
import printed_page  # noqa: E402


def data_files(spool):
    return {n for n in os.listdir(spool) if n.startswith("d")}


def measure(width, height, presses):
    with Desktop(width=width, height=height, tray=True, cups=True, max_seconds=600) as d:
        d.command(["xsetroot", "-solid", "#304060"])
        spool = os.path.join(os.path.dirname(d.cups_socket), "spool")
        ps.start_program(d)
        times = []
        for i in range(presses):
            before = data_files(spool)
            start = time.time()
            d.key("Print")
            new = wait_for(lambda: data_files(spool) - before, 60, "the job's data file",
                           interval=0.01)
            d.wait_for_printed(i + 1, timeout=120)
            path = os.path.join(spool, sorted(new)[0])
            times.append((os.stat(path).st_mtime - start) * 1000)
        image = printed_page.images(ps.pdf_files(d)[-1])[0]
        assert (image["width"], image["height"]) == (width, height), image
        return times


def main():
    presses = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    for width, height in ((1920, 1080), (3840, 2160)):
        t = measure(width, height, presses)
        print("%dx%d: press to spooler, ms: first %.0f, median of the rest %.0f, all %s" % (
            width, height, t[0], statistics.median(t[1:] or t), " ".join("%.0f" % v for v in t)))


if __name__ == "__main__":
    main()
