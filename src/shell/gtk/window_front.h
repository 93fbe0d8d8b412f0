// Bringing a window to the front with the focus when the user starts the program again.
#pragma once

#include <gtk/gtk.h>

namespace corvane::shell::gtk {

// Shows the window (also when minimized), raises it and gives it the focus. On X11 the
// request carries the server's time: the program's own last user time is older than
// whatever the user did in other windows since, and a window manager that guards the
// focus would refuse a request that old.
void bring_to_front(GtkWindow* window);

}  // namespace corvane::shell::gtk
