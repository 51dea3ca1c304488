"""Printers set up and taken away while the program runs: the program started with no
printer says so at a press; a queue added afterwards (with no system default set, as a
printer set up in the desktop's settings often is) prints the next capture, with no box, and
the printer setup lists every queue there is at the moment it opens. A chosen printer removed
while running gives way to the remaining one with the box that says so, once."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from a11y import A11Y_ENV, ensure_gi, walk  # noqa: E402
from cups_spooler import CUPS_PDF_PPD  # noqa: E402
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402
import zol_app  # noqa: E402

ensure_gi()

SCREEN = (1920, 1080)
SETUP_BUTTON = (384 + 40, 363 + 24)  # "プリンタ設定", inside the settings window
DIALOG_TITLE = "^Print$"
NOTE_BOX = "^Zol ScreenShot$"
NO_PRINTER = "プリンタが見つかりません。"


def dialog_printers(d):
    """The names in the print dialog's printer list, read over AT-SPI while it is open (the
    list items of its first combo box)."""
    dialog = d.a11y.wait_window(DIALOG_TITLE, 20)
    for node in walk(dialog):
        if node["role"] == "combo box":
            return sorted({n["name"] for n in walk(node) if n["role"] == "list item" and n["name"]})
    raise AssertionError("no printer list in the print dialog: %r" % dialog)


def open_setup(d, app, settings):
    app.click_in(settings, SETUP_BUTTON)
    dialog = wait_for(lambda: d.windows_named(DIALOG_TITLE), 20, "the print dialog")[0]
    d.command(["xdotool", "windowactivate", "--sync", str(dialog)])
    return dialog


def close_setup(d, keys):
    d.key(*keys)
    wait_for(lambda: not d.windows_named(DIALOG_TITLE), 10, "the print dialog to close")


def listed_in_setup(d, app, settings):
    """Opens the printer setup, reads its printer list and cancels it."""
    open_setup(d, app, settings)
    names = dialog_printers(d)
    close_setup(d, ["Escape"])
    return names


def print_to(d, second, where):
    """Presses PrintScreen and checks that exactly one page came out, on `where`, with no
    box about a missing printer."""
    first_before, second_before = len(ps.pdf_files(d)), len(second.files())
    d.key("Print")
    wait_for(lambda: len(ps.pdf_files(d)) + len(second.files()) > first_before + second_before,
             60, "a printed page on %s" % where)
    d.wait_for_printed(first_before)
    got = (len(ps.pdf_files(d)) - first_before, len(second.files()) - second_before)
    assert got == ((1, 0) if where == "PDF" else (0, 1)), "printed on (PDF, PDF2): %r" % (got,)


def main():
    with Desktop(tray=True, cups=True, session_bus=True, max_seconds=480) as d:
        d.command(["xsetroot", "-solid", "#304060"])
        uri = d.command(["lpstat", "-v", "PDF"]).decode().split()[-1]
        d.command(["lpadmin", "-x", "PDF"])
        assert not d.command(["lpstat", "-e"]).strip()

        app = zol_app.App(d, env=A11Y_ENV)
        app.wait_ready()

        # No printer: the box. Then a queue is set up, and not made the system default.
        ps.press_expecting_error_box(d)
        assert app.proc.stderr_text().count(NO_PRINTER) == 1, app.proc.stderr_text()
        d.command(["lpadmin", "-p", "PDF", "-v", uri, "-m", CUPS_PDF_PPD, "-E", "-o", "PageSize=A4"])
        assert b"no system default" in d.command(["lpstat", "-d"], check=False)
        boxes = set(d.windows_named(NOTE_BOX))
        try:
            path, pressed, _ = ps.print_one(d, "Print")
        except TimeoutError as e:
            raise AssertionError("no page from the printer set up while running (%s); the program "
                                 "said: %s" % (e, app.proc.stderr_text()[-300:]))
        ps.check_page(path, SCREEN, half=False, landscape=True, stamp_after=pressed)
        assert set(d.windows_named(NOTE_BOX)) == boxes, "a box at the press that printed"
        assert app.proc.stderr_text().count(NO_PRINTER) == 1, app.proc.stderr_text()

        settings = app.open_settings()
        assert listed_in_setup(d, app, settings) == ["PDF"]

        with ps.PdfPrinter(d, "PDF2", os.path.join(d.root, "pdf2")) as second:
            # Added while running: listed at the next opening, and chosen there.
            assert listed_in_setup(d, app, settings) == ["PDF", "PDF2"]
            open_setup(d, app, settings)
            d.key("alt+n")  # the printer list ("&Name:")
            d.command(["xdotool", "type", "--delay", "20", "PDF2"])
            close_setup(d, ["Return"])
            print_to(d, second, "PDF2")

            # The chosen printer removed while running: the remaining one prints, and the
            # first capture after says so in a box.
            d.command(["lpadmin", "-x", "PDF2"])
            before = len(ps.pdf_files(d))
            d.key("Print")
            box = wait_for(lambda: set(d.windows_named(NOTE_BOX)) - boxes, 60,
                           "the box about the missing printer").pop()
            note = app.proc.stderr_text()
            assert "プリンタ「PDF2」が見つかりません。" in note and "既定のプリンタ「PDF」に印刷します。" in note, note
            d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
            d.key("Return")
            wait_for(lambda: box not in d.windows_named(NOTE_BOX), 15, "the box to close")
            wait_for(lambda: len(ps.pdf_files(d)) > before, 60, "the page on PDF")
            d.wait_for_printed(before + 1)
            print_to(d, second, "PDF")
            assert set(d.windows_named(NOTE_BOX)) == boxes
            assert app.proc.stderr_text().count("「PDF2」が見つかりません") == 1
            assert listed_in_setup(d, app, settings) == ["PDF"]
    print("printers while running: ok")


if __name__ == "__main__":
    main()
