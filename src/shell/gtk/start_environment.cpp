#include "start_environment.h"

#include <cstdlib>
#include <string_view>

#include "corvane/shell/gtk/core/display_environment.h"

namespace corvane::shell::gtk {
namespace {

constexpr const char* kTokenKey = "corvane-activation-token";

// GtkApplication with one more piece of platform data for the running program. GTK 3
// forwards only DESKTOP_STARTUP_ID, read from the environment when the remote call is
// made; GDK has taken it out of the environment by then (it does so when the display
// opens, which here is before the application runs), and Wayland launchers give
// XDG_ACTIVATION_TOKEN instead. The running program's GtkApplication sets what it gets
// as "desktop-startup-id" on its display, and presenting the window then uses it.
// (Registered by hand: GLib's type macros do not compile cleanly as C++.)
GApplicationClass* parent_class = nullptr;

void add_platform_data(GApplication* application, GVariantBuilder* builder) {
  parent_class->add_platform_data(application, builder);
  const auto* token = static_cast<const char*>(g_object_get_data(G_OBJECT(application), kTokenKey));
  if (token != nullptr) {
    g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(token));
  }
}

void class_init(gpointer klass, gpointer) {
  parent_class = static_cast<GApplicationClass*>(g_type_class_peek_parent(klass));
  static_cast<GApplicationClass*>(klass)->add_platform_data = add_platform_data;
}

GType application_type() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_APPLICATION, "CorvaneApplication", sizeof(GtkApplicationClass), class_init,
      sizeof(GtkApplication), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

StartEnvironment prepare_start_environment(const std::string& identifier) {
  StartEnvironment start;
  // GTK 3 names a Wayland window's app_id after the program, and compositors and docks
  // match that to the desktop entry (<identifier>.desktop). X11's class is set apart.
  g_set_prgname(identifier.c_str());

  const WaylandDisplayPlan plan =
      plan_wayland_display(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
  if (plan.relative) ::setenv("WAYLAND_DISPLAY", plan.relative->c_str(), 1);
  start.wayland_unreachable = plan.unreachable;

  start.activation_token =
      activation_token(std::getenv("XDG_ACTIVATION_TOKEN"), std::getenv("DESKTOP_STARTUP_ID"));
  // A token is good for one activation: the programs this one starts must not inherit it.
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  // GDK reads only DESKTOP_STARTUP_ID, for this start's first window, and then removes it.
  if (start.activation_token) ::setenv("DESKTOP_STARTUP_ID", start.activation_token->c_str(), 1);
  return start;
}

GtkApplication* new_application(const std::string& identifier, GApplicationFlags flags,
                                const std::optional<std::string>& activation_token) {
  auto* application = static_cast<GtkApplication*>(g_object_new(
      application_type(), "application-id", identifier.c_str(), "flags", flags, nullptr));
  if (activation_token) {
    g_object_set_data_full(G_OBJECT(application), kTokenKey, g_strdup(activation_token->c_str()),
                           g_free);
  }
  return application;
}

bool on_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkWaylandDisplay";
}

}  // namespace corvane::shell::gtk
