"""Driving the real Zol ScreenShot program on a test Desktop (shared by the test_app_* tests)."""

import glob
import os
import shutil
import re
import time

from desktop import Desktop
from processes import wait_for

SETTINGS_TITLE = r"^Zol VariduRozu2\.5$"
PREVIEW_TITLE = r"^Zol VariduRozu2$"
# The tray menu's captures, above its first four entries, and its submenu's entries (the
# three kinds that select afresh; the last region has no delayed entries).
TRAY_CAPTURES = ["デスクトップ画面全体を取り込む", "アクティブウィンドウを取り込む", "範囲を指定して取り込む",
                 "前回の範囲で取り込む"]
TRAY_DELAYED_CAPTURES = TRAY_CAPTURES[:3]
TRAY_CAPTURE_ENTRIES = TRAY_CAPTURES + ["n 秒後に取り込む"] + [
    "%d 秒後に%s" % (seconds, kind) for kind in TRAY_DELAYED_CAPTURES for seconds in (3, 5, 10)]
SAVE_FOLDER = "Zol ScreenShot Files"
INI_KEYS = ("sall", "sw", "sreverse", "sclip", "shalf", "printfile", "filekind", "sr")
CAPTURE_NAME = re.compile(r"^\d{8}-\d{6}\.(jpg|bmp|pdf)$")
# Qt's double-click time (400 ms when no XSETTINGS daemon says otherwise), with a margin.
DOUBLE_CLICK_SECONDS = 0.6

# Places inside the settings window (its client area), at 96 dpi.
OK_BUTTON = (8 + 37, 363 + 24)
CANCEL_BUTTON = (89 + 37, 363 + 24)
C_REVERSE = (24 + 8, 152 + 8)
C_CLIP = (24 + 8, 175 + 8)


def radio_item(group_left, group_top, group_height, count, index):
    """The middle of a radio item: items share the space below the caption (16 px)."""
    item_height = (group_height - 20) // count
    return (group_left + 8 + 7, group_top + 16 + index * item_height + item_height // 2)


def rg_all(i):
    return radio_item(24, 30, 115, 6, i)


def rg_pintfile(i):
    return radio_item(23, 221, 76, 2, i)


def rg_filekind(i):
    return radio_item(247, 221, 76, 3, i)


class App:
    """One run of the program on `desktop`."""

    _last_icon_press = {}  # button -> time.monotonic() of the last press on the tray icon

    def __init__(self, desktop, ini=None, env=None):
        """`env` adds to or overrides the desktop's environment (a value None removes it)."""
        self.d = desktop
        self.binary = os.environ["ZOL_BINARY"]
        self.save_folder = os.path.join(desktop.documents, SAVE_FOLDER)
        self.ini_path = os.path.join(desktop.config_home, "zerid.ini")
        if ini is not None:
            write_ini(self.ini_path, ini)
        self.started = time.monotonic()
        self.proc = desktop.start_program(env=env)

    # ------------------------------------------------------------ start and end
    def window_tree(self):
        """xwininfo's tree of all windows. A window that goes away while xwininfo walks the
        tree (the tray restarting, a menu closing) makes it fail: ask again."""
        for attempt in range(5):
            try:
                return self.d.command(["xwininfo", "-root", "-tree"]).decode("utf-8", "replace")
            except RuntimeError:
                if attempt == 4:
                    raise
                time.sleep(0.1)

    def tray_icons(self):
        """[(x, y, width, height), ...] of the program's icons inside the tray (a copy of
        the program under another name has one of its own)."""
        tree = self.window_tree()
        icons = []
        for m in re.finditer(r'"Zol ScreenShot": \("[^"]*" "Zol ScreenShot"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+'
                             r'\s+\+(-?\d+)\+(-?\d+)', tree):
            w, h, x, y = (int(v) for v in m.groups())
            # Embedded: inside the tray's panel along the bottom edge.
            if w > 1 and h > 1 and y >= self.d.height - 40:
                icons.append((x, y, w, h))
        return icons

    def tray_icon(self):
        """(x, y, width, height) of the program's icon inside the tray, or None."""
        icons = self.tray_icons()
        return icons[0] if icons else None

    def wait_ready(self, timeout=30):
        """Waits for the tray icon (added two seconds after start); returns its place."""
        return wait_for(self.tray_icon, timeout, "the tray icon")

    def open_menu(self, button=1):
        """Presses on the tray icon until the menu is up (a press that lands while the
        tray is still settling the icon is tried again).

        Two presses of one button on the icon within the double-click time make a double
        click, and the second press of a double click opens no menu: presses are spaced
        by more than that time. No key is sent between the tries: with no menu up, a key
        would reach whatever window has the focus (Escape cancels the settings window)."""
        for attempt in range(3):
            x, y, w, h = self.wait_ready()
            self.d.mouse_move(x + w // 2, y + h // 2)
            since = time.monotonic() - App._last_icon_press.get(button, -1e9)
            if since < DOUBLE_CLICK_SECONDS:
                time.sleep(DOUBLE_CLICK_SECONDS - since)
            self.d.mouse_down(button)
            App._last_icon_press[button] = time.monotonic()
            self.d.mouse_up(button)
            try:
                wait_for(self.menu_shown, 10, "the tray menu")
                return
            except TimeoutError:
                if attempt == 2:
                    raise

    def menu_shown(self):
        """The popup menu is an override-redirect window of the program named after it. Once
        shown, its window stays after closing, unmapped: only a mapped one counts (the tray
        icon's window carries the same name but is small)."""
        tree = self.window_tree()
        for wid, w, h in re.findall(r'(0x[0-9a-f]+) "Zol ScreenShot": \("[^"]*" "Zol ScreenShot"\)\s+(\d+)x(\d+)',
                                    tree):
            if int(w) > 60 and int(h) > 40:
                out = self.d.command(["xwininfo", "-id", wid], check=False).decode()
                if "IsViewable" in out:
                    return True
        return False

    def wait_menu(self, timeout=30, what="the program's menu"):
        """Waits until the popup menu is shown; when it never is, the error says what the
        desktop had instead: the program's windows of that name with their map state and
        size, the window with the keyboard focus, whether the program still runs, and the
        end of its error output."""
        try:
            return wait_for(self.menu_shown, timeout, what)
        except TimeoutError as e:
            windows = []
            for wid, w, h in re.findall(r'(0x[0-9a-f]+) "Zol ScreenShot": \("[^"]*" "Zol ScreenShot"\)\s+(\d+)x(\d+)',
                                        self.window_tree()):
                info = self.d.command(["xwininfo", "-id", wid], check=False).decode("utf-8", "replace")
                state = re.search(r"Map State: (\S+)", info)
                windows.append("%s %sx%s %s" % (wid, w, h, state.group(1) if state else "?"))
            focus = self.d.command(["xdotool", "getwindowfocus"], check=False).decode().strip()
            raise TimeoutError("%s; the program's windows: %s; focus: %s; the program %s; it said: %s" % (
                e, ", ".join(windows) or "none", focus or "?",
                "runs" if self.proc.running() else "ended", self.proc.stderr_text()[-1500:]))

    def choose(self, accelerator, button=1):
        """Opens the tray menu (left or right press) and picks an item by its access key."""
        self.open_menu(button)
        self.d.key(accelerator)

    def open_settings(self):
        self.choose("s")
        return wait_for(lambda: self.d.windows_named(SETTINGS_TITLE), 20, "the settings window")[0]

    def click_in(self, wid, point):
        x, y, _, _ = self.d.window_geometry(wid)
        self.d.click(x + point[0], y + point[1])

    def end(self, timeout=10):
        return self.proc.wait(timeout)

    # ------------------------------------------------------------ captures
    def files(self):
        return sorted(glob.glob(os.path.join(self.save_folder, "*")))

    def clear_files(self):
        for f in self.files():
            os.unlink(f)

    def wait_file(self, ext, timeout=30):
        """The one finished capture file of the kind (no temporary file beside it)."""
        def done():
            names = [os.path.basename(f) for f in self.files()]
            if any(n.endswith(".tmp") for n in names):
                return None
            found = [n for n in names if n.endswith("." + ext)]
            return found[0] if found else None
        name = wait_for(done, timeout, "a ." + ext + " capture")
        return os.path.join(self.save_folder, name)

    def preview_shown(self):
        return self.d.windows_named(PREVIEW_TITLE)


def remove_save_folder(desktop):
    """No save folder, as on a fresh account (each test makes its own when it needs one)."""
    folder = os.path.join(desktop.documents, SAVE_FOLDER)
    if os.path.isdir(folder):
        shutil.rmtree(folder)


def open_shared_app(cls, ini=None, prepare=None, app_env=None, **desktop_args):
    """For setUpClass: a desktop in cls.d and the program on it in cls.app, its tray icon up.
    `prepare(desktop)` runs before the program starts; `app_env` adds to the program's
    environment. Nothing is left running on failure."""
    cls.d = Desktop(**desktop_args).__enter__()
    try:
        if prepare:
            prepare(cls.d)
        cls.app = App(cls.d, ini, env=app_env)
        cls.app.wait_ready()
    except BaseException:
        cls.d.close()
        raise


def close_shared_app(cls):
    """For tearDownClass: ends what open_shared_app started."""
    try:
        cls.app.proc.stop()
    finally:
        cls.d.close()


def write_ini(path, values):
    lines = ["[zerid]"] + ["%s=%s" % (k, v) for k, v in values.items()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def read_ini_pairs(path):
    """[(key, value), ...] of the zerid section in file order."""
    pairs, section = [], None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif "=" in line and section == "zerid":
                k, v = line.split("=", 1)
                pairs.append((k, v))
    return pairs
