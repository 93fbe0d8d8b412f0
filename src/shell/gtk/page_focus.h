// The keyboard focus in the page once it has loaded, so that a screen reader reads the
// page and Tab goes on from there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace corvane::shell::gtk {

// Gives the web view the window's focus (unless a menu holds the keyboard) and the page's
// body the page's focus when nothing of the page has it (scripts/page_focus.js).
void focus_page(GtkWindow* window, WebKitWebView* view);

}  // namespace corvane::shell::gtk
