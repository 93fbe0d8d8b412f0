// The window's own input beside the page's: the mouse press on the page that a window move
// or resize starts from, Alt pressed alone for the hidden menu bar, the menus' keys, the
// zoom keys of an entry that has them, and Ctrl+P for printing when the page leaves it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "corvane/result.h"
#include "corvane/shell/window.h"

namespace corvane::shell::gtk {

class WindowInput {
 public:
  // `menu_bar` may be nullptr (a window without the bar).
  WindowInput(GtkWindow* window, WebKitWebView* view, GtkWidget* menu_bar, bool zoom_keys);
  ~WindowInput();
  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  // A window move or resize from the press being handled; fails when there is none.
  Status start_move();
  Status start_resize(ResizeDirection direction);

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean on_unhandled_key_press(GtkWidget*, GdkEventKey*, gpointer);
  static void on_menu_deactivated(GtkMenuShell*, gpointer);
  void show_menu_bar();
  void print_page();

  GtkWindow* window_;
  WebKitWebView* view_;
  GtkWidget* menu_bar_;
  bool zoom_keys_;
  bool alt_alone_ = false;
  // The mouse press on the page being handled: window moves and resizes start from it.
  // Cleared when its button is released or a move or resize has started from it, so a
  // late call never starts one from a press that is over.
  struct Press {
    guint button = 0;
    gdouble x_root = 0;
    gdouble y_root = 0;
    guint32 time = 0;
    GdkDevice* device = nullptr;
  };
  std::optional<Press> last_press_;
};

}  // namespace corvane::shell::gtk
