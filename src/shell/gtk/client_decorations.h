// Telling a Wayland compositor that a window draws its own decorations.
#pragma once

#include <gtk/gtk.h>

namespace corvane::shell::gtk {

// For a realized, not yet mapped window that GTK shows undecorated: GTK 3 asks compositors
// that offer server-side decorations (KDE's protocol, which sway and KWin speak) to draw
// them for every window it does not decorate itself, so such a compositor would draw a
// second title bar above the page's own strip, and its frame would be taken off the
// window's size. The window draws its own instead. Nothing on other displays.
void draws_own_decorations(GdkWindow* window);

}  // namespace corvane::shell::gtk
