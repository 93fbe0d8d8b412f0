// What the standard menu items (see menu.h) do: the application's own (About, Hide, Quit)
// and those of the window the user works in (its states, the page's editing commands).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "menu.h"

namespace corvane::shell::gtk {

class WindowRegistry;

struct StandardActionTargets {
  GtkApplication* application = nullptr;
  const WindowRegistry* windows = nullptr;
  // What the About dialog shows.
  std::string product_name;
  std::string version_text;
};

void run_standard_action(StandardAction action, const StandardActionTargets& targets);

}  // namespace corvane::shell::gtk
