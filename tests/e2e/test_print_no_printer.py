"""Printing without a printer: with no printer defined, and with cupsd stopped, PrintScreen
shows the error box and no preview; the next press after the printer is back prints. A
document the system refuses to start prints nothing and reports nothing."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402

SCREEN = (1920, 1080)


def main():
    with Desktop(tray=True, cups=True, max_seconds=480) as d:
        d.command(["xsetroot", "-solid", "#304060"])
        uri = d.command(["lpstat", "-v", "PDF"]).decode().split()[-1]
        d.command(["lpadmin", "-x", "PDF"])
        assert not d.command(["lpstat", "-e"]).strip()

        app = ps.start_program(d)

        # No printer defined: the error box, then a printer is added and the next press prints.
        ps.press_expecting_error_box(d)
        d.command(["lpadmin", "-p", "PDF", "-v", uri, "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd",
                   "-E", "-o", "PageSize=A4"])
        d.command(["lpadmin", "-d", "PDF"])
        path, pressed, _ = ps.print_one(d, "Print")
        ps.check_page(path, SCREEN, half=False, landscape=True, stamp_after=pressed)

        # The print service stopped: the same error box; started again, the next press prints.
        args = d.cupsd.args
        d.cupsd.stop()
        ps.press_expecting_error_box(d)
        d.cupsd = d.start(args, stdin=False)
        wait_for(lambda: d.command(["lpstat", "-r"], check=False).strip() == b"scheduler is running",
                 30, "cupsd to answer")
        path, pressed, _ = ps.print_one(d, "Print")
        ps.check_page(path, SCREEN, half=False, landscape=True, stamp_after=pressed)
        assert len(ps.pdf_files(d)) == 2

        # A document the system refuses (here: no folder for the spool file): the preview is
        # shown and hidden, nothing is printed, no error box, and the program goes on.
        ps.stop_program(d, app)
        good_env = d.env
        d.env = dict(good_env, TMPDIR=os.path.join(d.root, "no-such-folder"))
        try:
            app = ps.start_program(d)
        finally:
            d.env = good_env
        jobs = d.command(["lpstat", "-W", "all", "-o"])
        for _ in range(2):
            before = set(d.windows_named("^%s$" % ps.APP_TITLE))
            d.key("Print")
            wait_for(app.preview_shown, 30, "the preview")
            wait_for(lambda: not app.preview_shown(), 30, "the preview to hide")
            time.sleep(0.5)
            assert ps.error_boxes(d, before) == [], "an error box for a refused document"
        assert d.command(["lpstat", "-W", "all", "-o"]) == jobs
        assert len(ps.pdf_files(d)) == 2
    print("print without printer: ok")


if __name__ == "__main__":
    main()
