// A window of the GTK shell: an undecorated GtkApplicationWindow holding the (hidden)
// menu bar and, in an overlay, the web view with the title-bar buttons over it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge_endpoint.h"
#include "corvane/config/app_config.h"
#include "corvane/shell/bridge.h"
#include "corvane/shell/window.h"
#include "gobject_ptr.h"
#include "navigation_gate.h"
#include "page_life.h"
#include "title_bar.h"
#include "web_view.h"
#include "window_input.h"
#include "window_screen.h"

namespace corvane::shell::gtk {

class WebContext;
class GtkMenuService;

struct WindowSetup {
  config::WindowEntry entry;
  PageScripts scripts;
  NavigationHandler navigation;
  PageLoadHandler page_load;
  ScreenRule screen;
  BridgeEndpoint::Handler bridge;
  // The file that keeps the window's size, position and state between runs; none when the
  // window starts as its entry says every time, or the user has no folder for it.
  std::optional<std::filesystem::path> state_file;
  // The waits of the automatic attempts while the program's page stands in for the page.
  RetrySchedule retry;
};

class ShellWindow final : public Window {
 public:
  // Builds the widgets and starts loading the entry's page. `on_destroyed` runs when the
  // window is gone.
  ShellWindow(GtkApplication* application, WebContext& web, GtkMenuService& menus,
              std::span<const std::uint8_t> icon_rgba, WindowSetup setup,
              std::function<void()> on_destroyed);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const override { return setup_.entry.label; }
  void evaluate_script(const std::string& script) override;
  void place_window_buttons(const WindowButtonPlaces& places) override {
    if (title_bar_) title_bar_->place(places);
  }
  Status start_dragging() override;
  Status start_resize_dragging(ResizeDirection direction) override;
  Result<std::unique_ptr<WebAuthSession>> make_web_auth_session(
      const std::string& url, const std::string& callback_scheme,
      WebAuthCompletion completion) override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  // Whether a download that this window's page started may go ahead, by the window's
  // navigation handler.
  bool allows_download(const char* uri) {
    return decide_navigation(uri, NavigationKind::download, {});
  }
  // The Window menu's Minimize and Zoom, as far as the window's entry allows them.
  void minimize();
  void toggle_maximized();
  // Writes the window's remembered state now (at quit); nothing for a window that keeps
  // none.
  void save_state();

 private:
  static void on_destroy(GtkWidget*, gpointer);
  static void on_realize(GtkWidget*, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);

  void start_page();
  // The page's load phases, told to the page-load handler.
  void told(const url::Url& page, PageLoadPhase phase);
  // Asks the navigation handler about `uri`, with the page the view shows now.
  bool decide_navigation(const char* uri, NavigationKind kind, NavigationGate::RequestFacts facts);

  WebContext& web_;
  WindowSetup setup_;
  std::function<void()> on_destroyed_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::unique_ptr<TitleBar> title_bar_;
  std::unique_ptr<BridgeEndpoint> bridge_;
  std::unique_ptr<NavigationGate> navigation_;
  std::unique_ptr<WindowInput> input_;
  std::unique_ptr<WindowScreen> screen_;
  std::unique_ptr<PageLife> page_life_;
};

}  // namespace corvane::shell::gtk
