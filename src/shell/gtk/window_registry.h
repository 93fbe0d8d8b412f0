// The application's windows by label: one window per label, each gone from here once its
// widgets are.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window.h"

namespace corvane::shell::gtk {

class WindowRegistry {
 public:
  bool contains(std::string_view label) const { return windows_.contains(label); }
  // The window of this label, or nullptr.
  ShellWindow* find(std::string_view label) const;
  // The window whose page is in `view`, or nullptr.
  ShellWindow* of_view(const WebKitWebView* view) const;
  // The window the user works in: the application's active one, or else any, or nullptr.
  ShellWindow* active(GtkApplication* application) const;
  // Every window, in the order of their labels.
  std::vector<ShellWindow*> all() const;

  ShellWindow& add(std::unique_ptr<ShellWindow> window);
  void remove(std::string_view label);

 private:
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
};

}  // namespace corvane::shell::gtk
