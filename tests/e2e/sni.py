"""The tray icon as a StatusNotifierItem, seen from the session bus: a watcher of the tests'
own (tests/tools/sni_watcher) that the icon registers with, and the icon's menu read and
clicked through com.canonical.dbusmenu, as a panel would. Everything runs through the test
desktop `d` (its start() and command(), as the desktop's user on its bus)."""

import os
import re

WATCHER = os.path.join(os.environ.get("ZOL_BUILD_DIR", "build"), "tests", "tools", "sni_watcher")


def start_watcher(d, watcher=WATCHER):
    """Starts the watcher on the desktop's bus; returns its Process once it owns the name."""
    proc = d.start([watcher], stdin=False)
    proc.wait_line(r"^ready$", timeout=30)
    return proc


def wait_registered(watcher, timeout=30, start=0):
    """(bus name, object path) of the next item that registers with `watcher`."""
    m = watcher.wait_line(r"^registered (\S+) (\S+)$", timeout=timeout, start=start)
    return m.group(1), m.group(2)


def wait_unregistered(watcher, name, timeout=30):
    watcher.wait_line(r"^unregistered %s$" % re.escape(name), timeout=timeout)


def _call(d, dest, path, method, *args):
    out = d.command(["gdbus", "call", "--session", "--timeout", "10", "--dest", dest, "--object-path", path,
                     "--method", method, "--"] + [str(a) for a in args])
    return out.decode("utf-8", "replace").strip()


def item_property(d, item, prop):
    """A property of the item (org.kde.StatusNotifierItem), as gdbus prints it."""
    name, path = item
    return _call(d, name, path, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", prop)


# Reads IconPixmap on the desktop's bus as its user, with python3-gi; prints one line per
# picture: width, height and the bytes in hex.
_READ_PIXMAPS = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply = bus.call_sync(sys.argv[1], sys.argv[2], "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")),
                      GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000, None)
for w, h, data in reply.unpack()[0]:
    print(w, h, bytes(data).hex())
"""


def icon_pixmaps(d, item):
    """{width: (width, height, bytes)} of the item's IconPixmap: each picture's pixels as
    A,R,G,B bytes (network byte order), read as a panel reads them."""
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
    out = d.command([python, "-c", _READ_PIXMAPS, item[0], item[1]]).decode()
    pixmaps = {}
    for line in out.split("\n"):
        if line.strip():
            w, h, data = line.split()
            pixmaps[int(w)] = (int(w), int(h), bytes.fromhex(data))
    return pixmaps


def menu_entries(d, item):
    """(menu path, {label: item id}) of the item's menu, labels without the "_" of their
    mnemonics."""
    menu_path = re.search(r"objectpath '([^']+)'", item_property(d, item, "Menu")).group(1)
    layout = _call(d, item[0], menu_path, "com.canonical.dbusmenu.GetLayout", 0, -1, "[]")
    entries = {}
    # Each child: (<id>, {... 'label': <'text'> ...}, [...])
    for m in re.finditer(r"\((\d+), \{([^{}]*)\}", layout):
        label = re.search(r"'label': <'([^']*)'>", m.group(2))
        if label:
            entries[label.group(1).replace("_", "")] = int(m.group(1))
    return menu_path, entries


def menu_entry_enabled(d, item, label):
    """Whether the menu entry labelled `label` (without "_") is enabled, as GetLayout says
    (an entry without the property is enabled)."""
    menu_path, entries = menu_entries(d, item)
    if label not in entries:
        raise RuntimeError("no menu entry %r among %r" % (label, sorted(entries)))
    layout = _call(d, item[0], menu_path, "com.canonical.dbusmenu.GetLayout", entries[label], 0, "['enabled']")
    return "'enabled': <false>" not in layout


def watch_menu(d, item):
    """A running `gdbus monitor` of the item's menu object: its output lines are the signals
    a panel hears (LayoutUpdated, ItemsPropertiesUpdated), once it is subscribed."""
    menu_path = menu_entries(d, item)[0]
    monitor = d.start(["stdbuf", "-oL", "gdbus", "monitor", "--session", "--dest", item[0],
                       "--object-path", menu_path], stdin=False)
    monitor.wait_line(r"is owned by", timeout=30)
    return monitor


def click_menu_entry(d, item, label):
    """Clicks the menu entry whose label (without "_") is `label`, as a panel does."""
    menu_path, entries = menu_entries(d, item)
    if label not in entries:
        raise RuntimeError("no menu entry %r among %r" % (label, sorted(entries)))
    _call(d, item[0], menu_path, "com.canonical.dbusmenu.Event", entries[label], "clicked", "<0>", 0)


def provide_activation_token(d, item, token):
    """Hands the item an activation token, as GNOME's AppIndicator host does before the
    clicks it passes on (Activate, SecondaryActivate, a menu entry's Event) and Plasma's tray
    before Activate: org.kde.StatusNotifierItem.ProvideXdgActivationToken. Raises when the
    item does not answer it."""
    _call(d, item[0], item[1], "org.kde.StatusNotifierItem.ProvideXdgActivationToken", "'%s'" % token)


def activate(d, item):
    """A plain click on the icon (org.kde.StatusNotifierItem.Activate)."""
    _call(d, item[0], item[1], "org.kde.StatusNotifierItem.Activate", 0, 0)


def context_menu(d, item, x=0, y=0):
    """The context button on the icon, as a host that leaves the menu to the item asks for it
    (org.kde.StatusNotifierItem.ContextMenu)."""
    _call(d, item[0], item[1], "org.kde.StatusNotifierItem.ContextMenu", x, y)
