"""A private cupsd for a desktop, with the cups-pdf printer "PDF" as the default, and the
wait for the PDF files it prints."""

import os
import subprocess
import tempfile

from processes import DesktopError, Programs, START_SECONDS, wait_for

CUPS_PDF_PPD = "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"



class CupsSpooler:
    """The print spooler of a Desktop (`cupsd`, `pdf_dir`, CUPS_SERVER in `env`)."""

    def _start_cups(self):
        """A private cupsd on a socket of its own, with the cups-pdf printer "PDF" (the
        default) writing into self.pdf_dir. cups-pdf reads its settings only from
        /etc/cups, so a per-queue file /etc/cups/cups-pdf-<queue>.conf is written there
        and removed again on close."""
        if os.geteuid() != 0:
            raise DesktopError("the private cupsd needs root")
        if not os.path.exists("/usr/lib/cups/backend/cups-pdf"):
            raise DesktopError("cups-pdf is not installed")
        base = tempfile.mkdtemp(prefix="zol-cups.")
        self._cups_root = base
        os.chmod(base, 0o755)  # filters run as the lp user and must reach the spool
        dirs = {n: os.path.join(base, n) for n in ("etc", "spool", "cache", "state", "log")}
        for d in dirs.values():
            os.makedirs(d, exist_ok=True)
            os.chmod(d, 0o755)
        os.makedirs(os.path.join(dirs["etc"], "ppd"), exist_ok=True)
        os.makedirs(os.path.join(dirs["spool"], "tmp"), exist_ok=True)
        os.chmod(os.path.join(dirs["spool"], "tmp"), 0o1777)
        self.pdf_dir = os.path.join(self.root, "pdf")
        os.makedirs(self.pdf_dir, exist_ok=True)
        os.chmod(self.root, 0o755)
        os.chmod(self.pdf_dir, 0o777)
        sock = os.path.join(base, "cups.sock")
        files_conf = os.path.join(dirs["etc"], "cups-files.conf")
        with open(files_conf, "w") as f:
            f.write("\n".join([
                "ServerRoot " + dirs["etc"], "RequestRoot " + dirs["spool"],
                "CacheDir " + dirs["cache"], "StateDir " + dirs["state"],
                "TempDir " + os.path.join(dirs["spool"], "tmp"),
                "ErrorLog " + os.path.join(dirs["log"], "error_log"),
                "AccessLog " + os.path.join(dirs["log"], "access_log"),
                "PageLog " + os.path.join(dirs["log"], "page_log"),
                "SystemGroup root", "LogFileGroup root", "FileDevice Yes", ""]))
        conf = os.path.join(dirs["etc"], "cupsd.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "LogLevel warn", "Listen " + sock, "Browsing No", "WebInterface No",
                "DefaultAuthType None", "IdleExitTimeout 0",
                "<Location />", "  Order allow,deny", "  Allow all", "</Location>",
                "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>",
                "</Policy>", ""]))
        queue = "zol%d" % os.getpid()
        self._cups_pdf_conf = "/etc/cups/cups-pdf-%s.conf" % queue
        with open(self._cups_pdf_conf, "w") as f:
            f.write("Out %s\nAnonDirName %s\nLabel 0\nGrp root\n" % (self.pdf_dir, self.pdf_dir))
        self.env["CUPS_SERVER"] = sock
        self.cups_socket = sock
        # (cupsd runs as root also on desktops whose programs run as another user)
        self.cupsd = Programs.start(self, ["cupsd", "-f", "-c", conf, "-s", files_conf], stdin=False)
        # (lpstat -r ends with 0 also when it finds no scheduler: its words tell, in English
        # only under the C locale.)
        wait_for(lambda: self._output(["env", "LC_ALL=C", "lpstat", "-r"]) == "scheduler is running",
                 START_SECONDS,
                 "cupsd to answer")
        for args in (["lpadmin", "-p", "PDF", "-v", "cups-pdf:/" + queue, "-m", CUPS_PDF_PPD,
                      "-E", "-o", "PageSize=A4"], ["lpadmin", "-d", "PDF"]):
            r = subprocess.run(args, env=self.env, capture_output=True, timeout=30)
            if r.returncode != 0:
                raise DesktopError("%s failed: %s" % (" ".join(args), r.stderr.decode()))

    def wait_for_printed(self, count=1, timeout=60):
        """Waits until the print queue is empty and `count` finished PDF files are in
        self.pdf_dir; returns their paths, oldest first."""
        def done():
            r = subprocess.run(["lpstat", "-o"], env=self.env, capture_output=True, timeout=10)
            if r.stdout.strip():
                return None
            files = [os.path.join(self.pdf_dir, n) for n in os.listdir(self.pdf_dir)
                     if n.endswith(".pdf")]
            if len(files) < count or any(os.path.getsize(p) == 0 for p in files):
                return None
            return sorted(files, key=os.path.getmtime)
        return wait_for(done, timeout, "%d printed PDF file(s)" % count, interval=0.1)
