"""The printer setup of the settings window: the print dialog on the current printer; the
printer confirmed there takes the next captures, a cancelled dialog changes nothing. The choice
is remembered in the settings file for the next run; once that printer is gone, the default
printer takes the captures and a box says so, once."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402
import zol_app  # noqa: E402

SETUP_BUTTON = (384 + 40, 363 + 24)  # "プリンタ設定", inside the settings window
DIALOG_TITLE = "^Print$"
NOTE_BOX = "^Zol ScreenShot$"


def choose_in_dialog(d, app, settings, printer, confirm):
    """Opens the printer setup from the settings window, picks `printer` in the dialog's
    printer list and confirms (Return) or cancels (Escape)."""
    app.click_in(settings, SETUP_BUTTON)
    dialog = wait_for(lambda: d.windows_named(DIALOG_TITLE), 10, "the print dialog")[0]
    d.command(["xdotool", "windowactivate", "--sync", str(dialog)])
    d.key("alt+n")  # the printer list ("&Name:")
    d.command(["xdotool", "type", "--delay", "20", printer])
    d.key("Return" if confirm else "Escape")
    wait_for(lambda: not d.windows_named(DIALOG_TITLE), 10, "the print dialog to close")


def print_to(d, second, where):
    """Presses PrintScreen and checks that exactly one page came out, on `where`."""
    first_before, second_before = len(ps.pdf_files(d)), len(second.files())
    d.key("Print")
    wait_for(lambda: len(ps.pdf_files(d)) + len(second.files()) > first_before + second_before,
             60, "a printed page")
    d.wait_for_printed(first_before)
    got = (len(ps.pdf_files(d)) - first_before, len(second.files()) - second_before)
    assert got == ((1, 0) if where == "PDF" else (0, 1)), "printed on (PDF, PDF2): %r" % (got,)


def main():
    with Desktop(tray=True, cups=True, max_seconds=480) as d:
        d.command(["xsetroot", "-solid", "#304060"])
        # A second queue "PDF2" writing into its own folder.
        with ps.PdfPrinter(d, "PDF2", os.path.join(d.root, "pdf2")) as second:
            app = ps.start_program(d)
            print_to(d, second, "PDF")  # the system default

            settings = app.open_settings()
            choose_in_dialog(d, app, settings, "PDF2", confirm=True)
            print_to(d, second, "PDF2")

            choose_in_dialog(d, app, settings, "PDF", confirm=False)
            print_to(d, second, "PDF2")

            choose_in_dialog(d, app, settings, "PDF", confirm=True)
            print_to(d, second, "PDF")

            # Remembered across a restart, beside the seven keys (which stay as they were).
            choose_in_dialog(d, app, settings, "PDF2", confirm=True)
            ini = os.path.join(d.config_home, "zerid.ini")
            # The file is written after the dialog has closed: waited for.
            seen = []

            def named():
                seen[:] = zol_app.read_ini_pairs(ini) if os.path.exists(ini) else []
                return ("printer", "PDF2") in seen
            try:
                wait_for(named, 20, "PDF2 in the settings file")
            except TimeoutError:
                raise AssertionError("the settings file never named PDF2: %r" % (seen,))
            pairs = list(seen)
            ps.stop_program(d, app)
            app = ps.start_program(d)
            print_to(d, second, "PDF2")
            assert zol_app.read_ini_pairs(ini) == pairs

            # Gone: the default printer prints, and the first capture says so in a box.
            d.command(["lpadmin", "-x", "PDF2"])
            before = len(ps.pdf_files(d))
            d.key("Print")
            box = wait_for(lambda: d.windows_named(NOTE_BOX), 60, "the box about the missing printer")[0]
            note = app.proc.stderr_text()
            assert "プリンタ「PDF2」が見つかりません。" in note and "既定のプリンタ「PDF」に印刷します。" in note, note
            d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
            d.key("Return")
            wait_for(lambda: not d.windows_named(NOTE_BOX), 15, "the box to close")
            wait_for(lambda: len(ps.pdf_files(d)) > before, 60, "the page on the default printer")
            d.wait_for_printed(before + 1)
            print_to(d, second, "PDF")
            assert d.windows_named(NOTE_BOX) == [] and app.proc.stderr_text().count("見つかりません") == 1
    print("printer setup: ok")


if __name__ == "__main__":
    main()
