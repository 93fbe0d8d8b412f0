// The main window's remembered state (see corvane/window_state): restored before the
// window is first shown, saved half a second after the last change of size, position,
// maximized or full-screen state, and at once when asked (at quit, as the window closes).
#pragma once

#include <gtk/gtk.h>

#include <filesystem>

#include "corvane/window_state/placement.h"
#include "corvane/window_state/window_state.h"

namespace corvane::shell::gtk {

class WindowMemory {
 public:
  // Applies the saved state (or, without one, the configured size and state) to the
  // window, which is not shown yet, and follows its changes from then on.
  WindowMemory(GtkWindow* window, const window_state::WindowDefaults& defaults,
               std::filesystem::path file);
  ~WindowMemory();
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

  // While a page element is full screen, the window's full screen is the page's: it is not
  // the user's state, and neither are the size and position it gives the window.
  void set_page_fullscreen(bool fullscreen);
  // Takes the window's state as it is now and writes it.
  void save_now();
  // Writes the state last taken (the window may no longer be on the screen).
  void flush();

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean on_quiet(gpointer);

  void restore(const window_state::WindowDefaults& defaults);
  void changed();
  void take_state();
  void write();

  GtkWindow* window_;
  std::filesystem::path file_;
  window_state::WindowState state_;
  bool page_fullscreen_ = false;
  bool dirty_ = false;
  bool said_failure_ = false;
  guint quiet_timer_ = 0;
};

}  // namespace corvane::shell::gtk
