// One of the title bar's three round buttons (close, minimize, zoom) as a real GtkButton:
// assistive technology finds it as a push button named "Close", "Minimize" or "Zoom" and
// can press it through its action; the mouse presses it as before. It draws only its
// round face, whatever the theme's buttons look like.
#pragma once

#include <gtk/gtk.h>

namespace corvane::shell::gtk {

// The buttons from left to right.
enum class TitleBarButtonKind { close = 0, minimize = 1, zoom = 2 };

// The name a screen reader speaks for the button.
const char* title_bar_button_name(TitleBarButtonKind kind);

// A new button (floating) that acts on its toplevel window when pressed; one that does
// not act (`acts` false) is insensitive, drawn grey and takes no presses.
GtkWidget* make_title_bar_button(TitleBarButtonKind kind, bool acts);

// Keeps the buttons inside `container` out of the window's Tab order, as title-bar
// buttons are: Tab and Shift+Tab pass over them. Once one has the focus (assistive
// technology gave it), Left and Right move between them and Tab returns to the page.
void keep_out_of_tab_order(GtkWidget* container);

}  // namespace corvane::shell::gtk
