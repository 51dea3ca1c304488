"""Shared steps of the print tests: the program on a desktop with a cups-pdf printer, what one
press printed, and the page geometry Qt's printer driver gives."""

import os
import re
import time

from cups_spooler import CUPS_PDF_PPD
from processes import wait_for
import printed_page
import zol_app

# QPrinter in high resolution on the cups-pdf printer: 1200 dpi, A4 of 595 x 842 points.
DPI = 1200
A4_PIXELS = (9917, 14033)  # portrait; landscape swaps them
CM_POINTS = 72 / 2.54      # 28.35
TOLERANCE = 1.0            # points

APP_TITLE = "Zol ScreenShot"


class PdfPrinter:
    """A further cups-pdf queue `name` writing into the folder `out` (made when `make_out`).
    cups-pdf reads its settings from /etc/cups only; the file is removed again on leaving."""

    def __init__(self, d, name, out, make_out=True):
        self.d, self.name, self.dir, self.make_out = d, name, out, make_out
        self.queue = "zol%d%s" % (os.getpid(), name.lower())
        self.conf = "/etc/cups/cups-pdf-%s.conf" % self.queue

    def __enter__(self):
        if self.make_out:
            os.makedirs(self.dir)
            os.chmod(self.dir, 0o777)
        with open(self.conf, "w") as f:
            f.write("Out %s\nAnonDirName %s\nLabel 0\nGrp root\n" % (self.dir, self.dir))
        self.d.command(["lpadmin", "-p", self.name, "-v", "cups-pdf:/" + self.queue,
                        "-m", CUPS_PDF_PPD, "-E", "-o", "PageSize=A4"])
        return self

    def __exit__(self, *exc):
        try:
            os.unlink(self.conf)
        except OSError:
            pass
        return False

    def files(self):
        return sorted(n for n in os.listdir(self.dir) if n.endswith(".pdf"))


def expected_size_points(width, height, half):
    """Size in points of a width x height capture on the page: the 1 cm margin area of A4 in
    the capture's orientation, fitted keeping the ratio (full height at equal ratios)."""
    landscape = width / height >= 1
    pw, ph = (A4_PIXELS[1], A4_PIXELS[0]) if landscape else A4_PIXELS
    m = DPI * (1 / 2.54)
    aw, ah = pw - 2 * m, ph - 2 * m
    if aw / ah >= width / height:
        aw = width * ah / height
    else:
        ah = height * aw / width
    if half:
        aw, ah = aw / 2, ah / 2
    return int(aw) * 72 / DPI, int(ah) * 72 / DPI


def write_ini(d, **values):
    path = os.path.join(d.config_home, "zerid.ini")
    with open(path, "w", encoding="utf-8") as f:
        f.write("[zerid]\n" + "".join("%s=%s\n" % kv for kv in values.items()))


def start_program(d):
    """Starts the program and waits until its start-up sequence has run (the tray icon comes
    with the hotkeys)."""
    app = zol_app.App(d)
    app.wait_ready()
    return app


def stop_program(d, app):
    app.proc.stop()
    wait_for(lambda: not app.tray_icon(), 10, "the tray icon to go", interval=0.1)


def pdf_files(d):
    return sorted((os.path.join(d.pdf_dir, n) for n in os.listdir(d.pdf_dir)
                   if n.endswith(".pdf")), key=os.path.getmtime)


def page_log(d):
    path = os.path.join(os.path.dirname(d.cups_socket), "log", "page_log")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


def press_and_watch(d, key, until, timeout=60):
    """Presses `key` and polls until `until()` is true. Returns (value of until, whether the
    preview window was on screen meanwhile).

    The window manager lists every mapped client in _NET_CLIENT_LIST, and `xprop -spy` hears
    each change of it: a preview shown for a moment counts even when this process, held up
    on a loaded machine, polls too seldom to see it."""
    spy = d.start(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], stdin=False)
    try:
        spy.wait_line(r"^_NET_CLIENT_LIST", 15)
        seen_preview = False
        d.key(key)
        deadline = time.monotonic() + timeout
        while True:
            if d.windows_named(zol_app.PREVIEW_TITLE):
                seen_preview = True
            value = until()
            if value:
                break
            if time.monotonic() > deadline:
                raise TimeoutError("waited %d s after %s" % (timeout, key))
            time.sleep(0.02)
        if not seen_preview:
            # The preview window stays once made, unmapped: was it ever listed?
            out = d.command(["xdotool", "search", "--name", "^%s$" % zol_app.PREVIEW_TITLE], check=False)
            ids = ["0x%x" % int(w) for w in out.split()]
            if ids:
                pattern = r"\b(%s)\b" % "|".join(ids)
                try:
                    spy.wait_line(pattern, 2)
                    seen_preview = True
                except TimeoutError:
                    pass
        return value, seen_preview
    finally:
        spy.stop()
        d._procs.remove(spy)


def print_one(d, key):
    """Presses `key` and waits for exactly one new printed PDF; returns (path, the press time,
    whether the preview was seen)."""
    before = set(pdf_files(d))
    start = time.time()
    _, seen = press_and_watch(d, key, lambda: set(pdf_files(d)) - before)
    files = d.wait_for_printed(len(before) + 1)
    time.sleep(0.5)  # a second job would be queued by now
    d.wait_for_printed(len(before) + 1)
    new = [p for p in pdf_files(d) if p not in before]
    assert len(new) == 1, "one press printed %d PDF files: %r" % (len(new), new)
    return new[0], start, seen


def check_page(path, capture_size, half, landscape, stamp_after, middle_color=None):
    """One A4 page holding the capture once, 1 cm from the top and left edges, at the size the
    geometry gives (with `middle_color` (r, g, b) in its middle when given); the file is named
    after the job, "ScreenShot" + the capture name, which is returned."""
    info = printed_page.info(path)
    assert info["Pages"] == "1", info
    pw, ph = printed_page.page_size_points(path)
    assert sorted((round(pw), round(ph))) == [595, 842], "not A4: %r" % info["Page size"]

    imgs = printed_page.images(path)
    assert len(imgs) == 1, "images on the page: %r" % imgs
    assert (imgs[0]["width"], imgs[0]["height"]) == capture_size, imgs

    x, y, w, h = printed_page.placement(path, below=250, landscape=landscape)
    ew, eh = expected_size_points(capture_size[0], capture_size[1], half)
    for label, got, want in (("left", x, CM_POINTS), ("top", y, CM_POINTS),
                             ("width", w, ew), ("height", h, eh)):
        assert abs(got - want) <= TOLERANCE, "%s %.2f pt, expected %.2f pt (page %s)" % (
            label, got, want, (x, y, w, h))

    if middle_color:
        left, top, right, bottom = printed_page.dark_box(path, below=250)
        got = printed_page.color_at(path, (left + right) / 2, (top + bottom) / 2)
        assert all(abs(a - b) <= 8 for a, b in zip(got, middle_color)), (
            "colour %r in the middle of the picture, expected %r" % (got, middle_color))

    # The spooler's job name, as the page log has it, and cups-pdf's file name made from it.
    names = re.findall(r"\bScreenShot(\d{8}-\d{6})\b", os.path.basename(path))
    assert names, "file name %r does not start with the job name" % path
    name = names[0]
    assert os.path.basename(path).startswith("ScreenShot" + name), path
    made = time.mktime(time.strptime(name, "%Y%m%d-%H%M%S"))
    assert stamp_after - 1 <= made <= time.time() + 1, "capture name %s off the clock" % name
    return name


def job_names(d):
    """Job names in the page log, oldest first."""
    return [m.group(1) for m in (re.search(r"\s(\S+)\s+\S+\s+\S+$", line)
                                 for line in page_log(d)) if m]


def error_boxes(d, before):
    return [w for w in d.windows_named("^%s$" % APP_TITLE) if w not in before]


def press_expecting_error_box(d):
    """Presses PrintScreen; waits for the error box, checks that no preview came first and
    nothing was printed, and closes the box."""
    before = set(d.windows_named("^%s$" % APP_TITLE))
    printed = set(pdf_files(d))
    boxes, seen_preview = press_and_watch(d, "Print", lambda: error_boxes(d, before))
    assert not seen_preview, "the preview was shown although there is no printer"
    assert set(pdf_files(d)) == printed
    box = boxes[0]
    d.command(["xdotool", "windowactivate", "--sync", str(box)])
    d.key("Return")
    wait_for(lambda: box not in d.windows_named("^%s$" % APP_TITLE), 10, "the box to close")
