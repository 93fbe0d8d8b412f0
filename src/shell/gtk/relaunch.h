// The last part of a restart, after the event loop has ended: hand the application's
// name on the session bus over and start the program anew.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::shell::gtk {

// Releases the application's unique name on `bus` (if it still holds it) and waits for
// the bus's answer, which comes after any release already sent: the program started
// next owns the name itself instead of handing its arguments over to this process,
// which is about to end.
void release_bus_name(GDBusConnection* bus, const std::string& name);

// Starts `executable` with `arguments` (argv[0] first) and this process's environment,
// standard streams and working folder, and does not wait for it: it outlives this
// process.
Status start_program(const std::filesystem::path& executable,
                     const std::vector<std::string>& arguments);

}  // namespace corvane::shell::gtk
