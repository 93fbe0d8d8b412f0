/*
 * Asks the bus daemon to drop a name through one blocking call, so no running event loop is
 * needed.
 */
#include "relaunch.h"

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

}  // namespace corvane::shell::gtk
