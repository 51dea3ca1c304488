"""A Screenshot portal that answers as the test says, to check what the program does with
answers a real portal gives only when something is wrong (python3-gi).

    fake_screenshot_portal.py [--targets N] FOLDER ANSWER [ANSWER ...]

Owns org.freedesktop.portal.Desktop on the session bus, prints "ready", and answers the
n-th Screenshot call with the n-th ANSWER, naming files in FOLDER (and writing the call's
options there, as FOLDER/options-N.json). Its version is 1, or with --targets 3 with N as
its AvailableTargets. The answers:
- plain: FOLDER/shot-N.png, a copy of FOLDER/answer.png;
- symlink: the picture is FOLDER/link-N.png, a symbolic link to FOLDER/victim.png;
- spoofed: another connection first sends the caller a Response of its own on the request's
  path naming FOLDER/victim.png; then the portal answers with FOLDER/shot-N.png, a copy of
  FOLDER/answer.png;
- foreign: FOLDER/foreign-N.png, a copy of FOLDER/answer.png owned by another user (65534).
"""

import json
import os
import shutil
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node><interface name="org.freedesktop.portal.Screenshot">
<method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="o" direction="out"/></method>
<property name="version" type="u" access="read"/>
<property name="AvailableTargets" type="u" access="read"/></interface></node>"""
PATH = "/org/freedesktop/portal/desktop"


def main():
    args = sys.argv[1:]
    targets = None
    if args[:1] == ["--targets"]:
        targets, args = int(args[1]), args[2:]
    folder, answers = args[0], args[1:]
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    spoofer = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    calls = []

    def answer(sender, token):
        n = len(calls)
        kind = answers[n] if n < len(answers) else "spoofed"
        calls.append(kind)
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        if kind == "plain":
            picture = os.path.join(folder, "shot-%d.png" % n)
            shutil.copy(os.path.join(folder, "answer.png"), picture)
        elif kind == "symlink":
            picture = os.path.join(folder, "link-%d.png" % n)
            os.symlink(os.path.join(folder, "victim.png"), picture)
        elif kind == "foreign":
            picture = os.path.join(folder, "foreign-%d.png" % n)
            shutil.copy(os.path.join(folder, "answer.png"), picture)
            os.chown(picture, 65534, 65534)
        else:
            victim = GLib.Variant("(ua{sv})", (0, {"uri": GLib.Variant(
                "s", "file://" + os.path.join(folder, "victim.png"))}))
            spoofer.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response", victim)
            spoofer.flush_sync(None)
            picture = os.path.join(folder, "shot-%d.png" % n)
            shutil.copy(os.path.join(folder, "answer.png"), picture)
        results = GLib.Variant("(ua{sv})", (0, {"uri": GLib.Variant("s", "file://" + picture)}))
        return path, lambda: bus.emit_signal(sender, path, "org.freedesktop.portal.Request",
                                             "Response", results)

    def on_call(conn, sender, path, interface, method, params, invocation):
        options = params.unpack()[1]
        with open(os.path.join(folder, "options-%d.json" % len(calls)), "w") as f:
            json.dump(options, f)
        token = options.get("handle_token", "t")
        request, respond = answer(sender, token)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond()

    def on_property(conn, sender, path, interface, name):
        if name == "AvailableTargets":
            return GLib.Variant("u", targets or 0)
        return GLib.Variant("u", 3 if targets is not None else 1)

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, on_call, on_property, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", 0, acquired,
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
