#!/usr/bin/env python3
"""Stands in for the desktop's notification service on the session bus.

    notification_recorder.py LOG

Owns org.freedesktop.Notifications, writes every Notify call to LOG as one JSON line
({"id", "app_name", "replaces_id", "summary", "body", "actions", "desktop_entry"}), and,
when a test calls org.corvane.standin.NotificationRecorder.Invoke(id, action), emits
ActionInvoked as the desktop does when the user presses a notification's button. The
first line of LOG is {"ready": true} once the name is owned.
"""

import json
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.corvane.standin.NotificationRecorder">
    <method name="Invoke">
      <arg type="u" name="id" direction="in"/><arg type="s" name="action" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    log = open(sys.argv[1], "a", encoding="utf-8")
    state = {"next_id": 1}

    def write(record):
        log.write(json.dumps(record, ensure_ascii=False, sort_keys=True) + "\n")
        log.flush()

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "corvane", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces_id, _icon, summary, body, actions, hints, _timeout = params.unpack()
            nid = replaces_id or state["next_id"]
            if not replaces_id:
                state["next_id"] += 1
            write({"id": nid, "app_name": app_name, "replaces_id": replaces_id,
                   "summary": summary, "body": body, "actions": list(actions),
                   "desktop_entry": hints.get("desktop-entry", "")})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "Invoke":
            nid, action = params.unpack()
            connection.emit_signal(None, OBJECT_PATH, INTERFACE, "ActionInvoked",
                                   GLib.Variant("(us)", (nid, action)))
            invocation.return_value(None)

    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)

    def on_bus(connection, _name):
        for interface in node.interfaces:
            connection.register_object(OBJECT_PATH, interface, on_call, None, None)

    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *_: write({"ready": True}), lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
