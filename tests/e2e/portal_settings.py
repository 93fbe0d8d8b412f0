#!/usr/bin/env python3
"""The desktop portal's settings, as a desktop without settings of its own offers them, on
the session bus of the tests under Wayland.

Under Wayland, GTK in WebKit's confined web process (which looks to it like a sandboxed
application) reads the desktop's settings from the portal, and says so on standard error
when no portal answers. Desktops run a portal; this stands in for its Settings interface
with no settings, so that the program's standard error says what the program says.

    portal_settings.py     (prints "ready" once it owns the portal's name)
"""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def call(_connection, _sender, _path, _interface, method, parameters, invocation):
    if method == "ReadAll":
        invocation.return_value(GLib.Variant("(a{sa{sv}})", ({},)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                     "Requested setting not found")


def get_property(*_args):
    return GLib.Variant("u", 1)


def main():
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def acquired(connection, _name):
        print("ready", flush=True)

    def bus(connection, _name):
        connection.register_object(PATH, node.interfaces[0], call, get_property, None)

    def lost(_connection, _name):
        print("portal_settings: cannot own %s" % NAME, file=sys.stderr)
        loop.quit()
    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus, acquired,
                     lost)
    loop.run()


if __name__ == "__main__":
    main()
