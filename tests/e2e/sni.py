"""The tray icon as a StatusNotifierItem, seen from the session bus: a watcher of the tests'
own (tests/tools/sni_watcher) that the icon registers with, and the icon's menu read and
clicked through com.canonical.dbusmenu, as a panel would."""

import os
import re
import subprocess

from desktop import Process, wait_for

WATCHER = os.path.join(os.environ.get("ZOL_BUILD_DIR", "build"), "tests", "tools", "sni_watcher")


def start_watcher(env, log_dir):
    """Starts the watcher on the session bus of `env`; returns its Process once it owns the
    watcher's name."""
    proc = Process([WATCHER], env, log_dir, log_dir, stdin=False)
    proc.wait_line(r"^ready$", timeout=20)
    return proc


def wait_registered(watcher, timeout=30, start=0):
    """(bus name, object path) of the next item that registers with `watcher`."""
    m = watcher.wait_line(r"^registered (\S+) (\S+)$", timeout=timeout, start=start)
    return m.group(1), m.group(2)


def wait_unregistered(watcher, name, timeout=30):
    watcher.wait_line(r"^unregistered %s$" % re.escape(name), timeout=timeout)


def _gdbus(env, *args, timeout=10):
    return subprocess.run(["gdbus", "call", "--session", "--timeout", str(timeout)] + list(args),
                          env=env, capture_output=True, text=True, timeout=timeout + 5)


def item_property(env, name, path, prop):
    """A property of the item (org.kde.StatusNotifierItem), as gdbus prints it."""
    r = _gdbus(env, "--dest", name, "--object-path", path, "--method",
               "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", prop)
    if r.returncode != 0:
        raise RuntimeError("no property %s of %s%s: %s" % (prop, name, path, r.stderr))
    return r.stdout.strip()


def menu_entries(env, name, path):
    """{label: item id} of the item's menu, labels without the "_" of their mnemonics."""
    menu = item_property(env, name, path, "Menu")
    menu_path = re.search(r"objectpath '([^']+)'", menu).group(1)
    r = _gdbus(env, "--dest", name, "--object-path", menu_path, "--method",
               "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
    if r.returncode != 0:
        raise RuntimeError("GetLayout failed: %s" % r.stderr)
    entries = {}
    # Each child: (<id>, {... 'label': <'text'> ...}, [...])
    for m in re.finditer(r"\((\d+), \{([^{}]*)\}", r.stdout):
        label = re.search(r"'label': <'([^']*)'>", m.group(2))
        if label:
            entries[label.group(1).replace("_", "")] = int(m.group(1))
    return menu_path, entries


def click_menu_entry(env, name, path, label):
    """Clicks the menu entry whose label (without "_") is `label`, as a panel does."""
    menu_path, entries = menu_entries(env, name, path)
    if label not in entries:
        raise RuntimeError("no menu entry %r among %r" % (label, sorted(entries)))
    r = _gdbus(env, "--dest", name, "--object-path", menu_path, "--method",
               "com.canonical.dbusmenu.Event", str(entries[label]), "clicked", "<0>", "0")
    if r.returncode != 0:
        raise RuntimeError("Event failed: %s" % r.stderr)


def activate(env, name, path):
    """A plain click on the icon (org.kde.StatusNotifierItem.Activate)."""
    r = _gdbus(env, "--dest", name, "--object-path", path, "--method",
               "org.kde.StatusNotifierItem.Activate", "0", "0")
    if r.returncode != 0:
        raise RuntimeError("Activate failed: %s" % r.stderr)
