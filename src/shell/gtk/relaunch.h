// The last part of a restart, after the event loop has ended: hand the application's
// name on the session bus over before the program starts anew.
#pragma once

#include <gio/gio.h>

#include <string>

namespace corvane::shell::gtk {

// Releases the application's unique name on `bus` (if it still holds it) and waits for
// the bus's answer, which comes after any release already sent: the program started
// next owns the name itself instead of handing its arguments over to this process,
// which is about to end.
void release_bus_name(GDBusConnection* bus, const std::string& name);

}  // namespace corvane::shell::gtk
