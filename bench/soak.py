"""Soak runs of the real program on a private desktop (tests/e2e/desktop.py). Not a test: it
prints figures.

    ZOL_BINARY=build/zol-screenshot python3 bench/soak.py [presses] [output ...]
    ZOL_BINARY=build-sanitize/zol-screenshot python3 bench/soak.py viewer [pictures]

Presses (default 1000) PrintScreen that many times in a row for each output (jpg, bmp, pdf,
print; default all four), each press waiting for its result: the file renamed into place
(a new file, or the same-second name replaced by a new one), or the print job handed to the
private cupsd. Reports the program's resident memory when idle before the first press,
every 100 presses and idle again after the run, the files written, and every error: a press
without a result, an error box, the program gone.

"viewer" fills the save folder with that many (default 1000) pictures of every kind the
viewer reads, most of them damaged (cut short, bytes overwritten, headers lying about their
size), opens the viewer from the tray menu and waits until the strip is filled and the
program idles; then closes the viewer and ends the program. Run with a sanitized build, the
desktop refuses to close quietly when a sanitizer reported anything; a program that stops
answering shows as the viewer window that does not close.
"""

import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from processes import wait_for  # noqa: E402
from zol_app import App  # noqa: E402

KINDS = {"jpg": (1, 0), "bmp": (1, 1), "pdf": (1, 2), "print": (0, 0)}  # printfile, filekind
ERROR_BOX = r"^Zol ScreenShot$"
VIEWER_TITLE = r"^Zol VariduRozu2  ImageViewer$"


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def settle(pid, quiet_seconds=3.0, timeout=600, busy_share=0.0):
    """Waits until the process used at most `busy_share` of one processor for `quiet_seconds`
    (GIF thumbnails keep playing in the viewer, so it never idles completely)."""
    hz = os.sysconf("SC_CLK_TCK")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        before = cpu_ticks(pid)
        time.sleep(quiet_seconds)
        if cpu_ticks(pid) - before <= busy_share * quiet_seconds * hz:
            return
    raise TimeoutError("the program never went idle")


class Files(set):
    """A set that is true also when empty (a folder without files yet)."""
    def __bool__(self):
        return True


def final_files(folder, ext):
    """{(name, inode)} of the finished files of a kind; None while a temporary file is there."""
    seen = Files()
    for entry in os.scandir(folder):
        if entry.name.endswith(".tmp"):
            return None
        if entry.name.endswith("." + ext):
            seen.add((entry.name, entry.inode()))
    return seen


def spool_jobs(spool):
    return {n for n in os.listdir(spool) if n.startswith("d")}


def soak(kind, presses):
    printfile, filekind = KINDS[kind]
    with Desktop(tray=True, cups=(kind == "print"), max_seconds=0) as d:
        d.command(["xsetroot", "-solid", "#305070"])
        app = App(d, {"printfile": printfile, "filekind": filekind, "sclip": 0})
        app.wait_ready()
        os.makedirs(app.save_folder, exist_ok=True)
        pid = app.proc.pid
        settle(pid)
        idle = rss_kb(pid)
        print("%s: idle RSS %d kB" % (kind, idle), flush=True)
        spool = os.path.join(os.path.dirname(d.cups_socket), "spool") if kind == "print" else None
        written, jobs, errors, samples = set(), set(), [], []
        results = 0
        started = time.monotonic()
        for i in range(1, presses + 1):
            if not app.proc.running():
                errors.append("press %d: the program is gone" % i)
                break
            before = wait_for(lambda: final_files(app.save_folder, kind), 30, "no temporary file",
                              interval=0.01) if spool is None else None
            jobs_before = spool_jobs(spool) if spool else None
            d.key("Print")
            try:
                if spool is None:
                    new = wait_for(lambda: (final_files(app.save_folder, kind) or before) - before,
                                   30, "the file of press %d" % i, interval=0.01)
                    written |= new
                    results += 1
                else:
                    new = wait_for(lambda: spool_jobs(spool) - jobs_before, 60,
                                   "the print job of press %d" % i, interval=0.01)
                    jobs |= new
                    results += 1
                    if i % 50 == 0:  # keep cupsd's queue short
                        d.wait_for_printed(1, timeout=600)
            except TimeoutError as e:
                errors.append(str(e))
            if d.windows_named(ERROR_BOX):
                errors.append("press %d: an error box" % i)
                d.key("Return")
            if i == 1:
                print("%s: after the first press RSS %d kB" % (kind, rss_kb(pid)), flush=True)
            if i % 100 == 0:
                samples.append(rss_kb(pid))
                print("%s: %4d presses, RSS %d kB, %.1f s" % (kind, i, samples[-1], time.monotonic() - started),
                      flush=True)
        if spool:
            d.wait_for_printed(1, timeout=1800)
        settle(pid)
        after = rss_kb(pid)
        names = len(os.listdir(app.save_folder)) if spool is None else len(os.listdir(d.pdf_dir))
        print("%s: %d presses in %.0f s, %d with their result; %s; RSS idle %d kB, after the run %d kB (%+d kB), highest sample %d kB; "
              "errors %d%s" % (
                  kind, presses, time.monotonic() - started, results,
                  ("%d files written (%d names, same-second names replaced)" % (len(written), names))
                  if spool is None else ("%d jobs handed to cupsd, %d PDF files printed" % (len(jobs), names)),
                  idle, after, after - idle, max(samples or [after]), len(errors),
                  "".join("\n  " + e for e in errors[:10])), flush=True)
        app.proc.stop()


# ---------------------------------------------------------------- the viewer's damaged folder

def sample_pictures(d, folder):
    """Small good pictures of every kind, made with ImageMagick."""
    good = {}
    specs = [("a.jpg", ["-size", "320x200", "plasma:fractal", "-quality", "70"]),
             ("b.jpg", ["-size", "64x48", "gradient:red-blue", "-interlace", "JPEG"]),
             ("c.jpg", ["-size", "40x30", "gradient:red-blue", "-colorspace", "CMYK"]),
             ("d.png", ["-size", "300x120", "gradient:none-blue"]),
             ("e.png", ["-size", "16x16", "xc:red", "-type", "Palette"]),
             ("f.bmp", ["-size", "150x90", "gradient:green-yellow", "-type", "TrueColor", "BMP3:"]),
             ("g.bmp", ["-size", "32x32", "xc:black", "-monochrome", "BMP3:"]),
             ("h.bmp", ["-size", "24x24", "xc:red", "-type", "Palette", "-compress", "RLE", "BMP3:"]),
             ("i.gif", ["-size", "40x20", "xc:blue", "-size", "40x20", "xc:yellow", "-loop", "0",
                        "-set", "delay", "10"]),
             ("j.ico", ["-size", "32x32", "xc:cyan"])]
    for name, args in specs:
        out = os.path.join(folder, name)
        prefix = ""
        if args[-1].endswith(":"):
            prefix, args = args[-1], args[:-1]
        d.command(["convert"] + args + [prefix + out])
        with open(out, "rb") as f:
            good[name] = f.read()
        os.unlink(out)
    return good


def damaged(data, rng):
    """A copy of `data` broken in one of several ways."""
    b = bytearray(data)
    way = rng.randrange(6)
    if way == 0 and len(b) > 2:
        return bytes(b[:rng.randrange(1, len(b))])  # cut short
    if way == 1:
        for _ in range(rng.randrange(1, 20)):  # bytes overwritten anywhere
            b[rng.randrange(len(b))] = rng.randrange(256)
        return bytes(b)
    if way == 2:
        for _ in range(rng.randrange(1, 8)):  # headers lie (sizes, counts, offsets)
            b[rng.randrange(min(len(b), 64))] = rng.choice((0x00, 0x7F, 0x80, 0xFF))
        return bytes(b)
    if way == 3:
        return bytes(b) + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))
    if way == 4:
        return b""
    return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 2000)))


def viewer(count):
    rng = random.Random(12)
    with Desktop(tray=True, max_seconds=0) as d:
        save = os.path.join(d.documents, "Zol ScreenShot Files")
        os.makedirs(save, exist_ok=True)
        good = sample_pictures(d, save)
        names = sorted(good)
        broken = 0
        for i in range(count):
            source = names[i % len(names)]
            data = good[source]
            if i % 5 != 0:  # four in five damaged
                data = damaged(data, rng)
                broken += 1
            # Most keep their kind's extension; some carry another picture's.
            ext = os.path.splitext(source)[1] if rng.random() < 0.85 else rng.choice((".jpg", ".png", ".bmp", ".gif", ".ico", ".JPEG"))
            with open(os.path.join(save, "%04d%s" % (i, ext)), "wb") as f:
                f.write(data)
        app = App(d)
        app.wait_ready()
        pid = app.proc.pid
        started = time.monotonic()
        d.mouse_move(5, 5)
        app.choose("p")
        wid = wait_for(lambda: d.windows_named(VIEWER_TITLE), 30, "the image viewer")[0]
        settle(pid, quiet_seconds=5, timeout=1800, busy_share=0.25)
        filled = time.monotonic() - started
        boxes = d.windows_named(ERROR_BOX)
        # Every JPEG, PNG and BMP looked at leaves a cache entry or a failure record.
        cache = os.path.join(d.home, ".cache", "thumbnails")
        entries = sum(len(files) for _, _, files in os.walk(cache))
        cacheable = sum(1 for n in os.listdir(save) if n.lower().endswith((".jpg", ".jpeg", ".png", ".bmp")))
        d.command(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        d.key("alt+F4")
        wait_for(lambda: not d.windows_named(VIEWER_TITLE), 30, "the viewer to close")
        rss = rss_kb(pid)
        app.proc.stop(grace=30)
        code = app.proc.popen.returncode
        print("viewer: %d pictures (%d damaged), strip filled and idle after %.0f s, %d cache entries and "
              "failure records for %d JPEG/PNG/BMP files, error boxes %d, RSS %d kB, program ended with %s"
              % (count, broken, filled, entries, cacheable, len(boxes), rss, code), flush=True)
        stderr = app.proc.stderr_text()
    # Leaving the desktop raises when a sanitizer wrote a report.
    print("viewer: no sanitizer report" if os.environ.get("ASAN_OPTIONS") else
          "viewer: (not a sanitized run)", flush=True)
    if "ERROR: AddressSanitizer" in stderr or "runtime error:" in stderr:
        print(stderr[-4000:])


def main():
    args = sys.argv[1:]
    if args and args[0] == "viewer":
        viewer(int(args[1]) if len(args) > 1 else 1000)
        return
    presses = 1000
    if args and args[0].isdigit():
        presses = int(args.pop(0))
    for kind in args or list(KINDS):
        soak(kind, presses)


if __name__ == "__main__":
    main()
