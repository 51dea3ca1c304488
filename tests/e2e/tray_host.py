"""The desktop's notification area: tint2 with the settings of scripts/tint2rc, and where
a docked tray icon sits in it."""

import os
import subprocess

from processes import START_SECONDS, wait_for

TRAY_WIDTH, TRAY_HEIGHT = 200, 32
# The tray: tint2 with the settings of scripts/tint2rc (TRAY_WIDTH x TRAY_HEIGHT at the
# bottom right).
TINT2_RC = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "scripts", "tint2rc")


class TrayHost:
    """The tray of a Desktop (`tray`): start_tray(), stop_tray(), tray_icon()."""

    def start_tray(self):
        """Starts the tray (tint2) and waits until it owns the tray selection."""
        self.tray = self.start(["tint2", "-c", TINT2_RC], stdin=False)
        wait_for(lambda: self.selection_owner("_NET_SYSTEM_TRAY_S0"), START_SECONDS,
                 "tint2 to own _NET_SYSTEM_TRAY_S0")
        return self.tray

    def stop_tray(self):
        """Ends the tray and waits until the tray selection has no owner."""
        if self.tray:
            self.tray.stop()
            self._procs.remove(self.tray)
            self.tray = None
        wait_for(lambda: not self.selection_owner("_NET_SYSTEM_TRAY_S0"), START_SECONDS,
                 "the tray selection to be free")

    def tray_icon(self, wm_class):
        """(x, y, width, height) of the shown window of the WM_CLASS `wm_class` that sits in
        the tray's area (a docked tray icon; Qt names it after the program), or None."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", wm_class],
                           env=self.env, capture_output=True, timeout=10)
        left, top = self.width - TRAY_WIDTH, self.height - TRAY_HEIGHT
        for wid in r.stdout.split():
            try:
                x, y, w, h = self.window_geometry(int(wid))
            except RuntimeError:
                continue  # gone meanwhile
            if x >= left and y >= top and x + w <= self.width and y + h <= self.height:
                return (x, y, w, h)
        return None
