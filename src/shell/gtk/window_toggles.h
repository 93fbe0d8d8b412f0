// The window's maximized and full-screen states turned over, as the title bar's zoom
// button and the Window and View menus do it.
#pragma once

#include <gtk/gtk.h>

namespace corvane::shell::gtk {

void toggle_maximized(GtkWindow* window);
void toggle_full_screen(GtkWindow* window);

}  // namespace corvane::shell::gtk
