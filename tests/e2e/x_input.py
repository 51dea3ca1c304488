"""Keys and the mouse on the desktop's X server (xdotool, xset)."""

import re

from processes import wait_for


class XInput:
    """The keyboard and the mouse of a Desktop."""

    def key(self, *keys, delay_ms=30):
        """Presses and releases each key combination, e.g. key("Print"), key("alt+Print")."""
        self.command(["xdotool", "key", "--delay", str(delay_ms)] + list(keys))

    def key_down(self, key):
        self.command(["xdotool", "keydown", key])

    def key_up(self, key):
        self.command(["xdotool", "keyup", key])

    def mouse_location(self):
        out = self.command(["xdotool", "getmouselocation", "--shell"]).decode()
        return tuple(int(re.search(k + r"=(-?\d+)", out).group(1)) for k in ("X", "Y"))

    def mouse_move(self, x, y):
        """Moves the pointer and waits until the server has it there."""
        if self.mouse_location() == (x, y):
            return  # (xdotool's --sync would wait for a motion that never comes)
        self.command(["xdotool", "mousemove", str(x), str(y)])
        wait_for(lambda: self.mouse_location() == (x, y), 5, "the pointer at %d,%d" % (x, y))

    def mouse_down(self, button=1):
        self.command(["xdotool", "mousedown", str(button)])

    def mouse_up(self, button=1):
        self.command(["xdotool", "mouseup", str(button)])

    def click(self, x, y, button=1):
        self.mouse_move(x, y)
        self.command(["xdotool", "click", str(button)])

    def type_text(self, text, delay_ms=20):
        self.command(["xdotool", "type", "--delay", str(delay_ms), text])

    def set_autorepeat(self, on):
        """Turns the X server's key auto-repeat on or off (off when the desktop starts)."""
        self.command(["xset", "r", "on" if on else "off"])

    def lock_state(self):
        """{"Caps Lock": bool, "Num Lock": bool} as the server has them."""
        out = self.command(["xset", "q"]).decode()
        return {name: re.search(name + r":\s+(on|off)", out).group(1) == "on"
                for name in ("Caps Lock", "Num Lock")}
