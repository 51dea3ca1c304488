"""Printing when the spooler does not print: a queue that refuses jobs (cupsreject) and a job
the spooler ends with a failure each give one error box naming the printer and the reason,
nothing is printed, and the next press prints once the queue is in order again."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
import print_support as ps  # noqa: E402

ERROR_BOX = "^Zol ScreenShot$"


def error_messages(app):
    """The error boxes' texts so far (each also goes to the program's error output)."""
    return [m for m in app.proc.stderr_text().split("Zol ScreenShot: ")[1:]]


def close_error_box(d):
    box = wait_for(lambda: d.windows_named(ERROR_BOX), 60, "the error box")[0]
    d.command(["xdotool", "windowactivate", "--sync", str(box)], check=False)
    d.key("Return")
    wait_for(lambda: not d.windows_named(ERROR_BOX), 15, "the error box to close")


def main():
    with Desktop(tray=True, cups=True, max_seconds=480) as d:
        d.command(["xsetroot", "-solid", "#304060"])
        # A queue "Broken" whose backend cannot write its output folder: the spooler takes
        # each job and then ends it.
        with ps.PdfPrinter(d, "Broken", "/proc/zol-no-such-folder", make_out=False):
            app = ps.start_program(d)
            cases = [
                # (what, breaks the printing, mends it, the box says)
                ("a queue that refuses jobs",
                 ["cupsreject", "-r", "用紙を補給しています", "PDF"], ["cupsaccept", "PDF"],
                 ["印刷できません。", "プリンタ: PDF\n",
                  "理由: プリンタがジョブを受け付けていません（用紙を補給しています）"]),
                ("a job the spooler ends", ["lpadmin", "-d", "Broken"], ["lpadmin", "-d", "PDF"],
                 ["印刷ジョブが失敗しました。", "プリンタ: Broken\n", "理由: スプーラーがジョブを中止しました"]),
            ]
            for what, breaks, mends, says in cases:
                printed = len(ps.pdf_files(d))
                jobs = len(ps.job_names(d))
                boxes = len(error_messages(app))
                d.command(breaks)
                d.key("Print")
                close_error_box(d)
                messages = error_messages(app)
                assert len(messages) == boxes + 1, "%s: %d error boxes: %r" % (what, len(messages) - boxes,
                                                                              messages[boxes:])
                for part in says:
                    assert part in messages[-1], "%s: %r not in the box:\n%s" % (what, part, messages[-1])
                assert len(ps.pdf_files(d)) == printed, "%s: a page came out" % what
                if what.startswith("a queue"):
                    assert len(ps.job_names(d)) == jobs, "%s: the spooler logged a page" % what
                d.command(mends)
                path, _, _ = ps.print_one(d, "Print")
                assert os.path.getsize(path) > 0
                assert d.windows_named(ERROR_BOX) == [], "%s: an error box after mending" % what
                assert len(error_messages(app)) == boxes + 1, "%s: a box for the mended print" % what
    print("print refused: ok")


if __name__ == "__main__":
    main()
