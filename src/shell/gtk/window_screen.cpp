#include "window_screen.h"

#include <utility>

#include "corvane/url/url.h"
#include "window_sizes.h"

namespace corvane::shell::gtk {

WindowScreen::WindowScreen(GtkWindow* window, WebKitWebView* view, const config::WindowEntry& entry,
                           const std::optional<std::filesystem::path>& state_file, ScreenRule rule)
    : window_(window), view_(view), rule_(std::move(rule)) {
  if (state_file) {
    const window_state::WindowDefaults defaults{to_size(entry.width),     to_size(entry.height),
                                                to_size(entry.min_width), to_size(entry.min_height),
                                                entry.maximized,          entry.fullscreen};
    memory_ = std::make_unique<WindowMemory>(window_, defaults, *state_file);
  } else {
    gtk_window_set_default_size(window_, to_size(entry.width), to_size(entry.height));
    if (entry.maximized) gtk_window_maximize(window_);
    if (entry.fullscreen) gtk_window_fullscreen(window_);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
}

WindowScreen::~WindowScreen() {
  memory_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void WindowScreen::save_state() {
  if (memory_) memory_->save_now();
}

void WindowScreen::flush_state() {
  if (memory_) memory_->flush();
}

// The window is about to close (its close button, the window manager): its state is
// taken while it is still on the screen.
gboolean WindowScreen::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowScreen*>(data)->save_state();
  return FALSE;
}

// A page element asks for the screen (requestFullscreen): WebKit makes the window full
// screen, and leaves it when the page exits full screen or the user presses Escape.
gboolean WindowScreen::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WindowScreen*>(data);
  if (!self->page_may_take_screen()) return TRUE;  // refused: the window stays as it is
  if (self->memory_) self->memory_->set_page_fullscreen(true);
  return FALSE;  // WebKit's own handling
}

gboolean WindowScreen::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WindowScreen*>(data);
  if (self->memory_) self->memory_->set_page_fullscreen(false);
  return FALSE;
}

bool WindowScreen::page_may_take_screen() const {
  if (!rule_) return true;
  const char* shown = webkit_web_view_get_uri(view_);
  auto page = url::parse(shown != nullptr ? shown : "");
  return page && rule_(*page);
}

// Pointer lock is asked of the window; every other request keeps WebKit's own answer.
gboolean WindowScreen::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                             gpointer data) {
  if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  if (static_cast<WindowScreen*>(data)->page_may_take_screen()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace corvane::shell::gtk
