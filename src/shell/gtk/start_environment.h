// The display variables the program starts with, seen to before GTK opens the display and
// before any other thread runs (the environment is changed here): the program name that
// Wayland takes as the window's app_id, a WAYLAND_DISPLAY that WebKit's confinement can
// use, and the launcher's activation token.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace corvane::shell::gtk {

struct StartEnvironment {
  // The token this start was given: handed to the running program by a second start.
  std::optional<std::string> activation_token;
  // Why a confined web process could not reach the Wayland display, if it cannot.
  std::optional<std::string> wayland_unreachable;
};

StartEnvironment prepare_start_environment(const std::string& identifier);

// The application, which hands `activation_token` to the running program when this start
// is a second one, so that the running program's window comes to the front with it.
GtkApplication* new_application(const std::string& identifier, GApplicationFlags flags,
                                const std::optional<std::string>& activation_token);

// Whether GTK's display is a Wayland one.
bool on_wayland();

}  // namespace corvane::shell::gtk
