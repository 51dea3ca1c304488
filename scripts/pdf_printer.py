"""A private print spooler for scripts/run: cupsd on a socket of its own with one cups-pdf
printer "PDF" as the default, set up exactly as the end-to-end tests' desktop does it
(tests/e2e/cups_spooler.py), but without an X server.

    python3 scripts/pdf_printer.py STATUS_FILE

When the printer is ready, STATUS_FILE gets the lines CUPS_SERVER=<socket> and
PDF_DIR=<folder of printed pages>. It runs until SIGTERM, SIGINT or SIGHUP, then ends cupsd
and removes its spool; the printed pages stay. Needs root (cups-pdf reads its settings only
from /etc/cups)."""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))

from desktop import Desktop  # noqa: E402


class PrintSpooler(Desktop):
    """Only the cupsd part of a test desktop."""

    def __init__(self):
        super().__init__(wm=False, tray=False, cups=True, max_seconds=0)

    def _start(self):
        self.root = tempfile.mkdtemp(prefix="zol-printed.")
        self.home = self.root
        self.log_dir = os.path.join(self.root, "logs")
        os.makedirs(self.log_dir)
        self.env = {k: v for k, v in os.environ.items() if k != "CUPS_SERVER"}
        self._start_cups()


def main():
    status = sys.argv[1]
    # The printed pages outlive the spooler: the user looks at them after Ctrl+C too.
    os.environ["ZOL_KEEP_E2E_FILES"] = "1"
    with PrintSpooler() as spooler:
        tmp = status + ".tmp"
        with open(tmp, "w") as f:
            f.write("CUPS_SERVER=%s\nPDF_DIR=%s\n" % (spooler.cups_socket, spooler.pdf_dir))
        os.rename(tmp, status)
        try:
            while spooler.cupsd.running():
                time.sleep(0.5)
        except KeyboardInterrupt:
            pass
    # Only the pages and the logs are left in the folder.
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
