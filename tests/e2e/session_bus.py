"""A private D-Bus session bus for a desktop, the accessibility bus reached through it, and
the messages in dbus-monitor's output."""

import os
import re
import shutil

from a11y import Accessibility
from processes import DesktopError

SYSTEM_SERVICE_DIR = "/usr/share/dbus-1/services"
A11Y_BUS_SERVICES = ["org.a11y.Bus.service"]
# A session bus whose only services are the desktop's own (bus_services) and the
# accessibility bus.
PRIVATE_SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=%(runtime)s</listen>
  <servicedir>%(services)s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


_BUS_HEADER = re.compile(r"^(method call|method return|error|signal) time=\S+ sender=(\S+) -> destination=(\S+)(.*)$")


def bus_messages(lines):
    """The messages in the output lines of `dbus-monitor`: [{kind ("method call", "method
    return", "error", "signal"), sender, destination, serial, reply_serial, path, interface,
    member, error_name, strings, uints and objects (the string, uint32 and object path
    arguments, in order)}]."""
    messages = []
    for line in lines:
        m = _BUS_HEADER.match(line)
        if m:
            fields = dict(re.findall(r"(\w+)=([^\s;]+)", m.group(4)))
            messages.append({"kind": m.group(1), "sender": m.group(2), "destination": m.group(3),
                             "serial": fields.get("serial"), "reply_serial": fields.get("reply_serial"),
                             "path": fields.get("path"), "interface": fields.get("interface"),
                             "member": fields.get("member"), "error_name": fields.get("error_name"),
                             "strings": [], "uints": [], "objects": []})
        elif messages:
            s = re.match(r'^\s+string "(.*)"$', line)
            if s:
                messages[-1]["strings"].append(s.group(1))
            u = re.match(r"^\s+uint32 (\d+)$", line)
            if u:
                messages[-1]["uints"].append(int(u.group(1)))
            o = re.match(r'^\s+object path "(.*)"$', line)
            if o:
                messages[-1]["objects"].append(o.group(1))
    return messages


class SessionBus:
    """The session bus of a Desktop (`bus_address`, DBUS_SESSION_BUS_ADDRESS in `env`) and
    its accessibility bus (`a11y`)."""

    def _start_session_bus(self):
        """A private session bus: dbus-daemon prints its address once it listens. The bus
        starts the programs of `bus_services` ({bus name: command line}) for calls to their
        names, from service files in the user's data folder; the machine's own services only
        with `system_services`."""
        services = os.path.join(self.env["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        for name, command in self.bus_services.items():
            with open(os.path.join(services, name + ".service"), "w", encoding="utf-8") as f:
                f.write("[D-BUS Service]\nName=%s\nExec=%s\n" % (name, command))
        # The accessibility bus, which the tests' AT-SPI helpers (a11y.py) read windows through.
        for name in A11Y_BUS_SERVICES:
            if os.path.exists(os.path.join(SYSTEM_SERVICE_DIR, name)):
                shutil.copy(os.path.join(SYSTEM_SERVICE_DIR, name), services)
        config = ["--session"]
        if not self.system_services:
            path = os.path.join(self.root, "session-bus.conf")
            with open(path, "w", encoding="utf-8") as f:
                f.write(PRIVATE_SESSION_BUS % {"runtime": self.runtime_dir, "services": services})
            config = ["--config-file=" + path]
        bus = self.start(["dbus-daemon"] + config + ["--nofork", "--print-address=1"], stdin=False)
        self.bus_address = bus.wait_line(r"^unix:\S+$", 10).group(0)
        self.bus_pid = bus.pid
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    @property
    def a11y(self):
        """The accessibility bus of this desktop's session bus (made on first use)."""
        if getattr(self, "_a11y", None) is None:
            address = getattr(self, "bus_address", None)
            if not address:
                raise DesktopError("the desktop has no session bus")
            self._a11y = Accessibility(address)
        return self._a11y

    def close_a11y(self):
        # (Desktops that set themselves up without Desktop.__init__ have none.)
        if getattr(self, "_a11y", None) is not None:
            self._a11y.close()
            self._a11y = None
