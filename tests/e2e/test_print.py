"""Printing with the real program, a real cupsd and a cups-pdf printer: PrintScreen prints the
desktop on one A4 page, 1 cm from the top and left edges, fitted; Alt+PrintScreen on a tall
window prints portrait; `shalf` prints half that size at the same corner; the spooler's job is
named "ScreenShot" + the capture name."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402

SCREEN = (1920, 1080)
DESKTOP = (0x30, 0x40, 0x60)  # colours in red, green, blue order, told apart
WINDOW = (0x40, 0x50, 0x80)


def tall_window(d):
    """A 500 x 900 picture window; returns its id and the size of its frame."""
    picture = os.path.join(d.root, "tall.ppm")
    d.command(["convert", "-size", "500x900", "xc:#%02x%02x%02x" % WINDOW, picture])
    d.start(["display", "-title", "zol-tall", "-geometry", "+300+40", picture], stdin=False)
    wid = wait_for(lambda: d.windows_named("^zol-tall$"), 15, "the tall window")[0]
    left, top, right, bottom = d.frame_of(wid)
    return wid, (right - left, bottom - top)


def activate(d, wid):
    d.command(["xdotool", "windowactivate", "--sync", str(wid)])
    wait_for(lambda: d.active_window() == wid, 15, "window %d to be active" % wid)


def main():
    with Desktop(tray=True, cups=True, max_seconds=480) as d:
        # A desktop without white at its edges, so that the printed picture's edges show.
        d.command(["xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP])

        # Default settings: print, full size.
        prog = ps.start_program(d)
        path, pressed, seen_preview = ps.print_one(d, "Print")
        name = ps.check_page(path, SCREEN, half=False, landscape=True, stamp_after=pressed,
                             middle_color=DESKTOP)
        assert seen_preview, "no preview while printing"
        assert ps.job_names(d)[-1:] == ["ScreenShot" + name], ps.page_log(d)

        # A tall active window prints portrait.
        tall, frame = tall_window(d)
        assert frame[1] > frame[0], frame
        activate(d, tall)
        path, pressed, _ = ps.print_one(d, "alt+Print")
        name = ps.check_page(path, frame, half=False, landscape=False, stamp_after=pressed,
                             middle_color=WINDOW)
        assert ps.job_names(d)[-1:] == ["ScreenShot" + name], ps.page_log(d)

        # Half size: the same corner, half the width and height.
        ps.stop_program(d, prog)
        ps.write_ini(d, shalf=1)
        ps.start_program(d)
        path, pressed, _ = ps.print_one(d, "Print")
        ps.check_page(path, SCREEN, half=True, landscape=True, stamp_after=pressed)
        activate(d, tall)
        path, pressed, _ = ps.print_one(d, "alt+Print")
        ps.check_page(path, frame, half=True, landscape=False, stamp_after=pressed)

        assert len(ps.pdf_files(d)) == 4
    print("print: ok")


if __name__ == "__main__":
    main()
