#include "title_bar_button.h"

#include <algorithm>
#include <array>

#include "gobject_ptr.h"
#include "window_toggles.h"

namespace corvane::shell::gtk {
namespace {

struct ButtonLook {
  double red, green, blue;
};

// The Mac's colours: close #FF5F57, minimize #FEBC2E, zoom #28C840.
constexpr std::array<ButtonLook, 3> kLooks = {{
    {0xFF / 255.0, 0x5F / 255.0, 0x57 / 255.0},
    {0xFE / 255.0, 0xBC / 255.0, 0x2E / 255.0},
    {0x28 / 255.0, 0xC8 / 255.0, 0x40 / 255.0},
}};

// A button that does not act (close, minimize or zoom turned off by the window's entry).
constexpr ButtonLook kDisabledLook = {0x55 / 255.0, 0x55 / 255.0, 0x55 / 255.0};

// The theme's button frame, padding and minimum size would make a 14-pixel button 30 or
// more pixels wide; the face is drawn by draw_face alone.
constexpr const char* kResetCss =
    "button { min-width: 0; min-height: 0; padding: 0; margin: 0; border: none;"
    " box-shadow: none; background: none; outline: none; }";

TitleBarButtonKind kind_of(gpointer data) {
  return static_cast<TitleBarButtonKind>(GPOINTER_TO_INT(data));
}

// Connected before GtkButton's own drawing, which it replaces (TRUE ends the emission).
gboolean draw_face(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double radius = std::min(width, height) / 2.0 - 0.5;
  const ButtonLook look = gtk_widget_is_sensitive(widget)
                              ? kLooks[static_cast<std::size_t>(kind_of(data))]
                              : kDisabledLook;
  cairo_arc(cr, width / 2.0, height / 2.0, radius, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, look.red, look.green, look.blue);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  if (gtk_widget_has_focus(widget)) {
    // Only the keyboard or assistive technology gives a button the focus (a click leaves
    // it in the page); it shows on any page behind: a dark ring inside a light one.
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, width / 2.0, height / 2.0, radius - 1.0, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    cairo_arc(cr, width / 2.0, height / 2.0, radius - 2.5, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
  }
  return TRUE;
}

// "clicked" comes from a release over the button, from Space or Return while it has the
// focus, and from the accessible action alike.
void clicked(GtkButton* button, gpointer data) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(button));
  if (!GTK_IS_WINDOW(toplevel)) return;
  GtkWindow* window = GTK_WINDOW(toplevel);
  switch (kind_of(data)) {
    case TitleBarButtonKind::close:
      gtk_window_close(window);
      break;
    case TitleBarButtonKind::minimize:
      gtk_window_iconify(window);
      break;
    case TitleBarButtonKind::zoom:
      toggle_maximized(window);
      break;
  }
}

bool is_tab(GtkDirectionType direction) {
  return direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
}

// Whether the window's focus is on one of the container's buttons.
bool holds_focus(GtkWidget* container) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(container);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus != nullptr && gtk_widget_is_ancestor(focus, container);
}

// The container's "focus" handler, run before GtkContainer's own, which moves the focus
// between the buttons for Left and Right.
gboolean container_focus(GtkWidget* container, GtkDirectionType direction, gpointer) {
  const bool sideways = direction == GTK_DIR_LEFT || direction == GTK_DIR_RIGHT;
  if (holds_focus(container) && !is_tab(direction)) return sideways ? FALSE : TRUE;
  // Nothing here takes the focus by keyboard navigation: the window goes on to the page.
  g_signal_stop_emission_by_name(container, "focus");
  return FALSE;
}

// GtkContainer found no button further left or right: the one that has the focus keeps
// it, rather than the focus wandering into the page below.
gboolean container_focus_after(GtkWidget*, GtkDirectionType direction, gpointer) {
  return direction == GTK_DIR_LEFT || direction == GTK_DIR_RIGHT;
}

}  // namespace

const char* title_bar_button_name(TitleBarButtonKind kind) {
  switch (kind) {
    case TitleBarButtonKind::close:
      return "Close";
    case TitleBarButtonKind::minimize:
      return "Minimize";
    case TitleBarButtonKind::zoom:
      return "Zoom";
  }
  return "";
}

GtkWidget* make_title_bar_button(TitleBarButtonKind kind, bool acts) {
  GtkWidget* button = gtk_button_new();
  static constexpr std::array<const char*, 3> kWidgetNames = {"close", "minimize", "zoom"};
  gtk_widget_set_name(button, kWidgetNames[static_cast<std::size_t>(kind)]);
  // A click leaves the keyboard focus in the page, as the window manager's buttons do.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kResetCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(button),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const auto data = GINT_TO_POINTER(static_cast<int>(kind));
  g_signal_connect(button, "draw", G_CALLBACK(draw_face), data);
  g_signal_connect(button, "clicked", G_CALLBACK(clicked), data);
  // Through the property: the program links no ATK of its own (see the bundle's libraries).
  g_object_set(gtk_widget_get_accessible(button), "accessible-name", title_bar_button_name(kind),
               nullptr);
  gtk_widget_set_sensitive(button, acts);
  return button;
}

void keep_out_of_tab_order(GtkWidget* container) {
  g_signal_connect(container, "focus", G_CALLBACK(container_focus), nullptr);
  g_signal_connect_after(container, "focus", G_CALLBACK(container_focus_after), nullptr);
}

}  // namespace corvane::shell::gtk
