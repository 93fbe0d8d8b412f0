// Xlib's headers, which gdkx.h brings in, name macros (Status, None, Bool) that the rest of
// the shell uses as names: they stay in this file.
#include "window_front.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace corvane::shell::gtk {

void bring_to_front(GtkWindow* window) {
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    time = gdk_x11_get_server_time(gdk_window);
  }
#endif
  gtk_window_present_with_time(window, time);
}

}  // namespace corvane::shell::gtk
