// The last part of a restart, after the event loop has ended: hand the application's
// name on the session bus over, and start the program anew.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "corvane/program_place.h"
#include "corvane/result.h"

namespace corvane::shell::gtk {

// Releases the application's unique name on `bus` (if it still holds it) and waits for
// the bus's answer, which comes after any release already sent: the program started
// next owns the name itself instead of handing its arguments over to this process,
// which is about to end.
void release_bus_name(GDBusConnection* bus, const std::string& name);

// Starts the program of `place` (in a bundle, the executable its Info.plist names, read
// afresh) with `arguments`, once the application `identifier` has left the session bus;
// with a `launcher`, that command starts it, given the executable's path before the
// arguments. Returns once it has started.
Status start_anew(const ProgramPlace& place, const std::string& identifier,
                  const std::vector<std::string>& launcher,
                  const std::vector<std::string>& arguments);

}  // namespace corvane::shell::gtk
