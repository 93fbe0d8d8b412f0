#include "relaunch.h"

#include <spawn.h>

#include <cstring>

#include "gobject_ptr.h"

extern char** environ;

namespace corvane::shell::gtk {

void release_bus_name(GDBusConnection* bus, const std::string& name) {
  if (bus == nullptr) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// Not corvane::run_child: the restarted program must keep this process's standard
// streams and its own argv[0], and is not waited for or reaped, since it outlives us;
// the runner always replaces the streams, wants argv[0] as the absolute path, and waits.
Status start_program(const std::filesystem::path& executable,
                     const std::vector<std::string>& arguments) {
  std::vector<std::string> owned = arguments;
  if (owned.empty()) owned.push_back(executable.string());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A session of its own: the new process is nobody's child once this one has ended.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return make_error(executable.string() + ": " + std::strerror(error));
  return {};
}

}  // namespace corvane::shell::gtk
