/*
 * Owns the windows in a map sorted by label and lends out plain pointers, good until remove()
 * destroys the window.
 */
#include "window_registry.h"

#include <utility>

namespace corvane::shell::gtk {

ShellWindow* WindowRegistry::find(std::string_view label) const {
  auto found = windows_.find(label);
  return found != windows_.end() ? found->second.get() : nullptr;
}

ShellWindow* WindowRegistry::of_view(const WebKitWebView* view) const {
  for (const auto& [label, window] : windows_) {
    if (window->web_view() == view) return window.get();
  }
  return nullptr;
}

ShellWindow* WindowRegistry::active(GtkApplication* application) const {
  GtkWindow* active = gtk_application_get_active_window(application);
  for (const auto& [label, window] : windows_) {
    if (window->gtk_window() == active) return window.get();
  }
  // With no active window, or one not in the map, the first by label stands in: "about" before
  // "main".
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

std::vector<ShellWindow*> WindowRegistry::all() const {
  std::vector<ShellWindow*> list;
  for (const auto& [label, window] : windows_) list.push_back(window.get());
  return list;
}

ShellWindow& WindowRegistry::add(std::unique_ptr<ShellWindow> window) {
  const std::string label = window->label();
  // emplace() replaces nothing: if the label is taken, the new window is destroyed and the older
  // one returned.
  return *windows_.emplace(label, std::move(window)).first->second;
}

void WindowRegistry::remove(std::string_view label) {
  auto found = windows_.find(label);
  // Erasing by iterator reads `label` no more, so it may be a view of the dying window's own
  // label.
  if (found != windows_.end()) windows_.erase(found);
}

}  // namespace corvane::shell::gtk
