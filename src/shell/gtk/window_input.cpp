#include "window_input.h"

#include <utility>

#include "gobject_ptr.h"
#include "menu.h"
#include "zoom_keys.h"

namespace corvane::shell::gtk {
namespace {

GdkWindowEdge to_edge(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::north:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::north_east:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::east:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::south_east:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::south:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::south_west:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::west:
      return GDK_WINDOW_EDGE_WEST;
    case ResizeDirection::north_west:
      return GDK_WINDOW_EDGE_NORTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

bool is_alt(guint keyval) {
  return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
}

bool is_print_key(const GdkEventKey& event) {
  const auto modifiers =
      event.state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  return modifiers == GDK_CONTROL_MASK && (event.keyval == GDK_KEY_p || event.keyval == GDK_KEY_P);
}

}  // namespace

WindowInput::WindowInput(GtkWindow* window, WebKitWebView* view, GtkWidget* menu_bar,
                         bool zoom_keys)
    : window_(window), view_(view), menu_bar_(menu_bar), zoom_keys_(zoom_keys) {
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_unhandled_key_press), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_release), this);
  if (menu_bar_ != nullptr) {
    g_signal_connect(menu_bar_, "deactivate", G_CALLBACK(on_menu_deactivated), this);
  }
}

WindowInput::~WindowInput() {
  // The widgets may outlive the window's object for a moment while GTK tears it down.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (menu_bar_ != nullptr) g_signal_handlers_disconnect_by_data(menu_bar_, this);
}

Status WindowInput::start_move() {
  if (!last_press_) return make_error("there is no mouse press to move the window from");
  const Press press = *std::exchange(last_press_, std::nullopt);
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
  return {};
}

Status WindowInput::start_resize(ResizeDirection direction) {
  if (!last_press_) return make_error("there is no mouse press to resize the window from");
  const Press press = *std::exchange(last_press_, std::nullopt);
  gtk_window_begin_resize_drag(window_, to_edge(direction), static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
  return {};
}

gboolean WindowInput::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowInput*>(data);
  self->alt_alone_ = false;
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = Press{event->button, event->x_root, event->y_root, event->time,
                              gdk_event_get_device(reinterpret_cast<GdkEvent*>(event))};
  }
  return FALSE;  // the page gets every press
}

gboolean WindowInput::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowInput*>(data);
  if (self->last_press_ && self->last_press_->button == event->button) self->last_press_.reset();
  return FALSE;  // and every release
}

gboolean WindowInput::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowInput*>(data);
  // Alt pressed and released with nothing in between shows the menu bar.
  self->alt_alone_ = is_alt(event->keyval);
  if (self->menu_bar_ != nullptr && open_menu_for_key(self->menu_bar_, *event)) return TRUE;
  if (self->zoom_keys_) {
    const auto level =
        zoom_level_after_key(event->keyval, static_cast<GdkModifierType>(event->state),
                             webkit_web_view_get_zoom_level(self->view_));
    if (level) {
      webkit_web_view_set_zoom_level(self->view_, *level);
      return TRUE;
    }
  }
  return FALSE;
}

// Keys that nothing took: connected after GTK's own handling, this sees neither a menu's
// accelerator nor a key the page handled itself (a keydown listener that called
// preventDefault), since WebKit hands back to the window only the keys the page left
// alone. Ctrl+P is one of these rather than an accelerator, so that a page that uses it
// keeps it.
gboolean WindowInput::on_unhandled_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowInput*>(data);
  if (!is_print_key(*event)) return FALSE;
  self->print_page();
  return TRUE;
}

// The system's print dialog for the page, a dialog of this window, as window.print()
// opens it.
void WindowInput::print_page() {
  auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  webkit_print_operation_run_dialog(operation.get(), window_);
}

gboolean WindowInput::on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowInput*>(data);
  if (is_alt(event->keyval) && self->alt_alone_) {
    self->alt_alone_ = false;
    self->show_menu_bar();
  }
  return FALSE;
}

void WindowInput::show_menu_bar() {
  if (menu_bar_ == nullptr) return;
  if (gtk_widget_get_visible(menu_bar_)) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu_bar_));
    gtk_widget_hide(menu_bar_);
    return;
  }
  gtk_widget_show(menu_bar_);
  // Open the first menu with the keyboard in it, as a mnemonic would.
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_bar_));
  if (children != nullptr) g_signal_emit_by_name(children->data, "activate-item");
  g_list_free(children);
}

void WindowInput::on_menu_deactivated(GtkMenuShell* bar, gpointer) {
  gtk_widget_hide(GTK_WIDGET(bar));
}

}  // namespace corvane::shell::gtk
