"""The windows of programs on a test desktop as a screen reader sees them: AT-SPI over the
accessibility bus of the desktop's session bus (python3-gi, at-spi2-core).

    a11y = Accessibility(d.bus_address)             # the session bus of the test desktop
    window = a11y.wait_window(r"^Zol VariduRozu2\\.5$", 30)
    a11y.texts(window)                              # title, labels, buttons, in tree order
    a11y.press(window, "OK")                        # a button's first action
    a11y.close()

Qt exports its windows, texts and buttons over AT-SPI when the program runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (A11Y_ENV); GTK does on its own. The session bus starts
the accessibility bus (org.a11y.Bus) on the first question. This works on X11 and Wayland
alike, where no other tool reads a window's texts.

A node is {"role", "name", "ref", "children"}: a snapshot of one accessible object and what
was below it when it was read.
"""

import os
import re
import sys
import time

A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
ACCESSIBLE = "org.a11y.atspi.Accessible"
# AT-SPI state bits (atspi-constants.h).
STATE_CHECKED = 4
BUTTON_ROLES = ("push button", "button")
RADIO_ROLES = ("radio button",)
TREE_DEPTH = 12
# GTK 4 and libadwaita windows nest their buttons deeper (the desktop's own dialogs).
DEEP_TREE_DEPTH = 40


def ensure_gi():
    """Re-runs the calling script under the system's python3 when this interpreter has no
    python3-gi (a python3 of its own first in PATH)."""
    try:
        import gi  # noqa: F401
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system, "-B"] + sys.argv)
        raise


def gio():
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    return Gio, GLib


def connect(address):
    """A Gio connection of our own to the bus at `address`."""
    Gio, _ = gio()
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def texts(node):
    """Every name in the subtree (window title, labels, buttons) in tree order."""
    out = [node["name"]] if node["name"] else []
    for child in node["children"]:
        out += texts(child)
    return out


def walk(node):
    """The node and everything below it, parents first."""
    stack = [node]
    while stack:
        n = stack.pop(0)
        yield n
        stack[:0] = n["children"]


def named(name, label):
    """Whether an object's name is `label`. GTK names a button after its mnemonic and its
    plain label ("Take _Screenshot Take Screenshot"); Qt writes the mnemonic's letter after
    the text ("はい(&Y)" reads "はい(Y)")."""
    return name == label or name.endswith(" " + label)


class Accessibility:
    def __init__(self, session_bus_address):
        self.session_bus_address = session_bus_address
        self._session = None
        self._bus = None

    def close(self):
        for conn in (self._bus, self._session):
            if conn is not None:
                try:
                    conn.close_sync(None)
                except Exception:
                    pass
        self._bus = self._session = None

    def bus(self):
        """Our connection to the accessibility bus (asked of the session bus once)."""
        if self._bus is None:
            Gio, GLib = gio()
            if self._session is None:
                self._session = connect(self.session_bus_address)
            address = self._session.call_sync(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000, None).unpack()[0]
            self._bus = connect(address)
        return self._bus

    def call(self, ref, interface, method, args=None, reply=None):
        """A method call on the object `ref` = (bus name, path); the reply unpacked."""
        Gio, GLib = gio()
        r = self.bus().call_sync(ref[0], ref[1], interface, method, args,
                                 GLib.VariantType(reply) if reply else None,
                                 Gio.DBusCallFlags.NONE, 10000, None)
        return r.unpack() if r is not None else None

    def _property(self, ref, name):
        _, GLib = gio()
        return self.call(ref, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ACCESSIBLE, name)), "(v)")[0]

    def node(self, ref, depth=0):
        """{role, name, ref, children} of one accessible object and everything below it."""
        node = {"ref": tuple(ref), "name": self._property(ref, "Name"),
                "role": self.call(ref, ACCESSIBLE, "GetRoleName", None, "(s)")[0], "children": []}
        if depth < TREE_DEPTH:
            for child in self.call(ref, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]:
                try:
                    node["children"].append(self.node(child, depth + 1))
                except Exception:
                    pass  # gone meanwhile
        return node

    def deep(self, node):
        """The object of `node` read again, DEEP_TREE_DEPTH levels below it."""
        return self.node(node["ref"], TREE_DEPTH - DEEP_TREE_DEPTH)

    def windows(self):
        """The top-level windows of every accessible program: [{role, name, ref, children}]."""
        found = []
        try:
            apps = self.call(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"), ACCESSIBLE,
                             "GetChildren", None, "(a(so))")[0]
        except Exception:
            return found
        for app in apps:
            try:
                found += self.node(app)["children"]
            except Exception:
                pass  # an application that went away meanwhile
        return found

    def shown_windows(self, title):
        """The shown top-level windows whose name matches the regular expression `title`."""
        rx = re.compile(title)
        out = []
        for w in self.windows():
            try:
                if w["name"] and rx.search(w["name"]) and self.showing(w):
                    out.append(w)
            except Exception:
                pass  # gone meanwhile
        return out

    def wait_window(self, title, timeout, role=None):
        """The first shown window whose name matches `title` (and whose role is `role`),
        once there is one."""
        deadline = time.monotonic() + timeout
        while True:
            found = [w for w in self.shown_windows(title) if role is None or w["role"] == role]
            if found:
                return found[0]
            if time.monotonic() >= deadline:
                raise TimeoutError("timed out after %.1f s waiting for a window named %r" % (timeout, title))
            time.sleep(0.1)

    def states(self, node):
        """The set of AT-SPI state numbers of the object now."""
        words = self.call(node["ref"], ACCESSIBLE, "GetState", None, "(au)")[0]
        return {i * 32 + bit for i, word in enumerate(words) for bit in range(32) if word & (1 << bit)}

    def extents(self, node):
        """(x, y, width, height) of the object on the screen now."""
        _, GLib = gio()
        return self.call(node["ref"], "org.a11y.atspi.Component", "GetExtents", GLib.Variant("(u)", (0,)),
                         "((iiii))")[0]

    def showing(self, node):
        """Whether the object takes room on the screen now. (GTK 4.8 sets no SHOWING state;
        the buttons of a dialog's hidden pages have no width. Qt keeps its hidden widgets in
        the tree, with no size.)"""
        _, _, width, height = self.extents(node)
        return width > 0 and height > 0

    def find(self, node, label, roles=BUTTON_ROLES):
        """The shown object of one of `roles` named `label` inside `node`, or None."""
        for n in walk(node):
            if n["role"] in roles and named(n["name"], label):
                try:
                    if self.showing(n):
                        return n
                except Exception:
                    pass  # gone meanwhile
        return None

    def find_text(self, node, pattern, roles=("label",)):
        """The name of the first shown object of `roles` inside `node` whose name matches the
        regular expression `pattern`, or None."""
        rx = re.compile(pattern)
        for n in walk(node):
            if n["role"] in roles and n["name"] and rx.search(n["name"]):
                try:
                    if self.showing(n):
                        return n["name"]
                except Exception:
                    pass
        return None

    def window_text(self, title, pattern, roles=("label",)):
        """find_text in the first shown window whose name matches `title`; None while there
        is no such window or text."""
        windows = self.shown_windows(title)
        return self.find_text(windows[0], pattern, roles) if windows else None

    def act(self, node):
        """Does the object's first action (a button's press, a radio button's toggle)."""
        _, GLib = gio()
        self.call(node["ref"], "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (0,)), "(b)")

    def press(self, node, label, roles=BUTTON_ROLES):
        """Does the first action of the shown object named `label` inside `node`."""
        target = self.find(node, label, roles)
        if target is None:
            raise LookupError("no %s %r" % (" or ".join(roles), label))
        self.act(target)
        return target

    def checked(self, node):
        return STATE_CHECKED in self.states(node)
