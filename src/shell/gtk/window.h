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

#include "corvane/config/app_config.h"
#include "corvane/shell/bridge.h"
#include "corvane/shell/window.h"
#include "gobject_ptr.h"
#include "page_life.h"
#include "title_bar.h"
#include "window_memory.h"

namespace corvane::shell::gtk {

class WebContext;
class GtkMenuService;

struct WindowSetup {
  config::WindowEntry entry;
  std::vector<std::pair<std::string, ScriptFrames>> scripts;
  NavigationHandler navigation;
  PageLoadHandler page_load;
  ScreenRule screen;
  // Takes every call that reaches the window's script bridge to its answer, given at once
  // or later through the reply.
  std::function<void(const CallSource& source, const CommandCall& call, CommandReply reply)> bridge;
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
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean on_bridge_message(WebKitWebView*, WebKitUserMessage*, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean on_unhandled_key_press(GtkWidget*, GdkEventKey*, gpointer);
  static void on_menu_deactivated(GtkMenuShell*, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  static void on_realize(GtkWidget*, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  // Whether the page shown now may take the pointer and the screen.
  bool page_may_take_screen() const;

  void start_page();
  // The page's load phases, told to the page-load handler.
  void told(const url::Url& page, PageLoadPhase phase);
  // What the web view tells of a request beside its URL and kind.
  struct RequestFacts {
    NavigationFrame frame = NavigationFrame::unknown;
    bool user_click = false;
    bool redirect = false;
  };
  RequestFacts facts_of(WebKitNavigationAction* action, bool new_window) const;
  // Asks the navigation handler about `uri`, with the page the view shows now.
  bool decide_navigation(const char* uri, NavigationKind kind, RequestFacts facts);
  bool decide_navigation(const url::Url& url, NavigationKind kind, RequestFacts facts);
  gboolean decide_response(WebKitResponsePolicyDecision* decision);
  void show_menu_bar();
  void print_page();

  WebContext& web_;
  WindowSetup setup_;
  std::function<void()> on_destroyed_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  std::unique_ptr<TitleBar> title_bar_;
  std::unique_ptr<PageLife> page_life_;
  std::unique_ptr<WindowMemory> memory_;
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
  // Whether the user's last click in the page (as the web-process module tells it, before
  // the click has any effect) landed in the top frame.
  bool last_click_in_top_frame_ = false;
  // Held by the window alone; the replies of calls still under way look at it, and answer
  // nothing once the window is gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace corvane::shell::gtk
