// The window on the screen: its size and state, the entry's or, for a window that keeps
// them, the last run's; the page's full screen and pointer lock, which only a page the
// screen rule names may take.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "corvane/config/app_config.h"
#include "corvane/shell/window.h"
#include "window_memory.h"

namespace corvane::shell::gtk {

class WindowScreen {
 public:
  // Sizes `window`, which is not shown yet; with a `state_file` its state is remembered
  // there. Without a `rule` every page may take the screen.
  WindowScreen(GtkWindow* window, WebKitWebView* view, const config::WindowEntry& entry,
               const std::optional<std::filesystem::path>& state_file, ScreenRule rule);
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Writes the remembered state now (at quit); nothing for a window that keeps none.
  void save_state();
  // Writes the state last taken, once the window is off the screen.
  void flush_state();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  // Whether the page shown now may take the pointer and the screen.
  bool page_may_take_screen() const;

  GtkWindow* window_;
  WebKitWebView* view_;
  ScreenRule rule_;
  std::unique_ptr<WindowMemory> memory_;
};

}  // namespace corvane::shell::gtk
