#include "relaunch.h"

#include <filesystem>

#include "corvane/child_process.h"
#include "corvane/shell/gtk/core/restart.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {

void release_bus_name(GDBusConnection* bus, const std::string& name) {
  if (bus == nullptr) return;
  // The -1 selects GDBus's default timeout, which bounds the wait; a failed call returns null.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

Status start_anew(const ProgramPlace& place, const std::string& identifier,
                  const std::vector<std::string>& launcher,
                  const std::vector<std::string>& arguments) {
  // Where the program was started from, taken at start-up: by now an update may have moved
  // the running executable's files away.
  if (!place.executable) return place.executable.error();
  auto target = restart_executable(*place.executable);
  if (!target) return target.error();
  // The application has left the bus with the event loop, but the release of its name may
  // still be on its way: the session bus (the same shared connection) confirms it.
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  release_bus_name(bus.get(), identifier);
  std::vector<std::string> command = launcher;
  if (!command.empty()) command.push_back(target->string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::filesystem::path program =
      launcher.empty() ? *target : std::filesystem::path(launcher.front());
  auto started = start_program(program, command, /*own_session=*/true);
  if (!started) return started.error();
  return {};
}

}  // namespace corvane::shell::gtk
