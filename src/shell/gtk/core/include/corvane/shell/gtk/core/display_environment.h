// What the program makes of the display variables it was started with, before GTK and
// WebKit read them: the Wayland socket's name as WebKit's confinement can use it, and the
// activation token a launcher gave (to bring the window to the front with).
#pragma once

#include <optional>
#include <string>

namespace corvane::shell {

// How to treat WAYLAND_DISPLAY. Wayland allows it to be an absolute path, which WebKit's
// confinement joins to XDG_RUNTIME_DIR all the same, so that a confined web process
// cannot reach the display and the program dies with it.
struct WaylandDisplayPlan {
  // The name to put in its place, relative to the runtime folder: the same socket.
  std::optional<std::string> relative;
  // Why the confined web content cannot reach it (it lies outside the runtime folder):
  // the web content then runs unconfined.
  std::optional<std::string> unreachable;
};

// From the values of WAYLAND_DISPLAY and XDG_RUNTIME_DIR (nullptr when unset). Nothing
// to do for an unset or relative name.
WaylandDisplayPlan plan_wayland_display(const char* wayland_display, const char* runtime_dir);

// The launcher's activation token: XDG_ACTIVATION_TOKEN (Wayland's), else
// DESKTOP_STARTUP_ID (the X11 startup notification's, which Wayland launchers set too);
// none when neither is a non-empty UTF-8 text.
std::optional<std::string> activation_token(const char* xdg_activation_token,
                                            const char* desktop_startup_id);

}  // namespace corvane::shell
