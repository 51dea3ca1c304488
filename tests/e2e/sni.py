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


def click_menu_entry(d, item, label):
    """Clicks the menu entry whose label (without "_") is `label`, as a panel does."""
    menu_path, entries = menu_entries(d, item)
    if label not in entries:
        raise RuntimeError("no menu entry %r among %r" % (label, sorted(entries)))
    _call(d, item[0], menu_path, "com.canonical.dbusmenu.Event", entries[label], "clicked", "<0>", 0)


def activate(d, item):
    """A plain click on the icon (org.kde.StatusNotifierItem.Activate)."""
    _call(d, item[0], item[1], "org.kde.StatusNotifierItem.Activate", 0, 0)


def context_menu(d, item, x=0, y=0):
    """The context button on the icon, as a host that leaves the menu to the item asks for it
    (org.kde.StatusNotifierItem.ContextMenu)."""
    _call(d, item[0], item[1], "org.kde.StatusNotifierItem.ContextMenu", x, y)
