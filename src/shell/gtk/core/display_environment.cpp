/*
 * Turns raw display variables into decisions by looking at their text alone, changing neither
 * environment nor files. An absolute display path yields a relative name or a reason it is
 * unreachable, not both.
 */
#include "corvane/shell/gtk/core/display_environment.h"

#include <filesystem>
#include <string_view>

#include "corvane/utf8.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

// `path` below `folder`, as a relative path without "..", or nothing. Lexical only: the
// confinement binds the runtime folder by its name, so the names are what must agree.
std::optional<std::string> below(const fs::path& path, const fs::path& folder) {
  // Normalizing first makes /run/user/1000/x/../wayland-0 come out as wayland-0 below
  // /run/user/1000.
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative == ".") return std::nullopt;
  // Outside the folder: /tmp/wayland-0 gives ../../../tmp/wayland-0. Testing the whole first
  // element still accepts a socket named ..wayland.
  if (*relative.begin() == "..") return std::nullopt;
  return relative.string();
}

}  // namespace

WaylandDisplayPlan plan_wayland_display(const char* wayland_display, const char* runtime_dir) {
  WaylandDisplayPlan plan;
  if (wayland_display == nullptr || wayland_display[0] != '/') return plan;
  const std::string display = wayland_display;
  if (runtime_dir != nullptr && runtime_dir[0] == '/') {
    if (auto relative = below(display, runtime_dir)) {
      plan.relative = std::move(*relative);
      return plan;
    }
    plan.unreachable = "the Wayland display " + display + " lies outside XDG_RUNTIME_DIR (" +
                       runtime_dir + "), which is all of it the confined web content can see";
    return plan;
  }
  plan.unreachable =
      "the Wayland display " + display + " is given without an XDG_RUNTIME_DIR to reach it in";
  return plan;
}

std::optional<std::string> activation_token(const char* xdg_activation_token,
                                            const char* desktop_startup_id) {
  // An empty or badly encoded first value does not end the search; the second still gets its turn.
  for (const char* token : {xdg_activation_token, desktop_startup_id}) {
    if (token != nullptr && token[0] != '\0' && is_valid_utf8(token)) return std::string(token);
  }
  return std::nullopt;
}

}  // namespace corvane::shell
