/*
 * Each toggle reads the window's present state and requests the opposite, keeping no flag here.
 */
#include "window_toggles.h"

namespace corvane::shell::gtk {

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void toggle_full_screen(GtkWindow* window) {
  // Null until the widget is realized; such a window counts as not full screen, so it is asked to
  // fill it.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const bool full =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace corvane::shell::gtk
