#include "client_decorations.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace corvane::shell::gtk {

void draws_own_decorations(GdkWindow* window) {
#ifdef GDK_WINDOWING_WAYLAND
  // Said when the window is mapped, with the decoration mode GTK announces then.
  if (GDK_IS_WAYLAND_WINDOW(window)) gdk_wayland_window_announce_csd(window);
#else
  (void)window;
#endif
}

}  // namespace corvane::shell::gtk
