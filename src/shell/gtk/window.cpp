#include "window.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "client_decorations.h"
#include "corvane/url/url.h"
#include "gobject_ptr.h"
#include "menu.h"
#include "page_focus.h"
#include "sign_in_window.h"
#include "web_context.h"
#include "web_view.h"
#include "window_toggles.h"

namespace corvane::shell::gtk {
namespace {

bool has_overlay_title_bar(const config::WindowEntry& entry) {
  return entry.title_bar_style != config::TitleBarStyle::visible;
}

void apply_background(GtkWidget* window, const config::Rgba& colour) {
  char rule[160];
  std::snprintf(rule, sizeof rule, "window { background-color: rgba(%u, %u, %u, %.3f); }",
                static_cast<unsigned>(colour.r), static_cast<unsigned>(colour.g),
                static_cast<unsigned>(colour.b), colour.a / 255.0);
  auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The window manager gets the icon in the sizes task bars and switchers draw (scaled once
// from the program's 512-pixel icon), not the 512-pixel image itself: GDK writes every
// pixel of every size into a property on the X server when the window is shown, which
// for the large image alone held up the first show by tens of milliseconds.
void apply_icon(GtkWindow* window, std::span<const std::uint8_t> rgba) {
  constexpr int kSide = 512;
  constexpr std::array<int, 5> kSizes = {128, 64, 48, 32, 16};
  if (rgba.size() != static_cast<std::size_t>(kSide) * kSide * 4) return;
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  auto full = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4));
  g_bytes_unref(bytes);
  // The smaller sizes come from the 128-pixel one, which is much cheaper to read than the
  // full image and still four times larger than any of them.
  auto largest = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), kSizes[0], kSizes[0], GDK_INTERP_BILINEAR));
  GList* icons = g_list_append(nullptr, g_object_ref(largest.get()));
  for (std::size_t i = 1; i < kSizes.size(); ++i) {
    icons = g_list_append(
        icons, gdk_pixbuf_scale_simple(largest.get(), kSizes[i], kSizes[i], GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

ShellWindow::ShellWindow(GtkApplication* application, WebContext& web, GtkMenuService& menus,
                         std::span<const std::uint8_t> icon_rgba, WindowSetup setup,
                         std::function<void()> on_destroyed)
    : web_(web), setup_(std::move(setup)), on_destroyed_(std::move(on_destroyed)) {
  // The page first: its load starts WebKit's processes, which come up while the rest of the
  // window is built.
  start_page();
  const config::WindowEntry& entry = setup_.entry;
  GtkWidget* widget = gtk_application_window_new(application);
  window_ = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, entry.label.c_str());
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
  gtk_window_set_title(window_, entry.title.c_str());
  // Size and state first, so that everything below is laid out for them: the remembered
  // ones for a window that keeps them, otherwise the entry's.
  screen_ = std::make_unique<WindowScreen>(window_, web_view_, entry, setup_.state_file,
                                           std::move(setup_.screen));
  gtk_window_set_resizable(window_, entry.resizable);
  gtk_window_set_deletable(window_, entry.closable);
  gtk_window_set_focus_on_map(window_, entry.focus);
  // With the overlay title bar the system draws no title bar at all: the page reaches the
  // window's top edge and the three buttons are drawn over it.
  gtk_window_set_decorated(window_, entry.decorations && !has_overlay_title_bar(entry));
  apply_background(widget, entry.background);
  apply_icon(window_, icon_rgba);
  gtk_window_add_accel_group(window_, menus.accel_group());

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(widget), box);
  GtkWidget* bar = menus.menu_bar();
  GtkWidget* menu_bar = nullptr;
  if (bar != nullptr && gtk_widget_get_parent(bar) == nullptr) {
    // Hidden until Alt is pressed, as browsers do here; its accelerators work regardless.
    menu_bar = bar;
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_widget_hide(bar);
    gtk_widget_set_no_show_all(bar, TRUE);
  }
  input_ = std::make_unique<WindowInput>(window_, web_view_, menu_bar, entry.zoom_hotkeys);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_box_pack_start(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  GtkWidget* view = GTK_WIDGET(web_view_);
  gtk_container_add(GTK_CONTAINER(overlay), view);

  if (has_overlay_title_bar(entry)) {
    title_bar_ = std::make_unique<TitleBar>(
        window_, TitleBarButtons{entry.closable, entry.minimizable, entry.maximizable});
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), title_bar_->widget());
    // The bar lets every press through to the page except on its buttons, which have
    // input windows of their own.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), title_bar_->widget(), TRUE);
  }

  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(widget, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), this);

  gtk_widget_show_all(box);
  if (entry.visible) gtk_widget_show(widget);
  gtk_widget_grab_focus(view);
}

// The web view, the signals of its page's life, its bridge and its navigation gate, and
// its first load. The view takes a reference of its own (it is floating until the window
// holds it).
void ShellWindow::start_page() {
  const config::WindowEntry& entry = setup_.entry;
  web_view_ = make_web_view(web_, entry, setup_.scripts);

  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(web_view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  bridge_ = std::make_unique<BridgeEndpoint>(web_view_, *this, std::move(setup_.bridge));
  navigation_ = std::make_unique<NavigationGate>(
      web_view_, std::move(setup_.navigation),
      [this](const char* uri) { return recovery_->decide(uri); },
      [this] { return bridge_->last_click_in_top_frame(); });
  // Before the page recovery's: a failed load of a page the window never shows is not the
  // service's failure.
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed), this);
  recovery_ = std::make_unique<PageRecovery>(web_view_, entry.url);

  webkit_web_view_load_uri(web_view_, entry.url.c_str());
}

ShellWindow::~ShellWindow() {
  bridge_.reset();
  screen_.reset();
  input_.reset();
  navigation_.reset();
  // The widgets may outlive this object for a moment while GTK tears the window down.
  if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_, this);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
}

void ShellWindow::evaluate_script(const std::string& script) {
  bridge_->run_script(script);
}

Status ShellWindow::start_dragging() {
  return input_->start_move();
}

Status ShellWindow::start_resize_dragging(ResizeDirection direction) {
  return input_->start_resize(direction);
}

bool ShellWindow::decide_navigation(const char* uri, NavigationKind kind,
                                    NavigationGate::RequestFacts facts) {
  return navigation_->decide(uri, kind, facts);
}

// A load of the top frame that ends before any answer (a name that does not resolve, a
// refused connection) was let through for its answer to be judged; the handler says
// whether it was one the window would never have shown. Loads cut short on purpose (by
// the policy, by a newer load) are the page recovery's alone.
gboolean ShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                     GError* error, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (error == nullptr ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  // A window that never showed a page gets the program's page all the same.
  if (!self->recovery_->shown_any() ||
      !self->decide_navigation(failing_uri, NavigationKind::failed,
                               {NavigationFrame::top, false, false})) {
    return FALSE;
  }
  // WebKit refused the load itself (a server that redirected to data: or about:), perhaps
  // after the redirect's empty answer replaced the page: the page recovery brings back the
  // page the window had. A reload would only ask the redirect again.
  return error->domain != WEBKIT_POLICY_ERROR ? TRUE : FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  PageLoadPhase phase;
  if (event == WEBKIT_LOAD_STARTED) {
    self->reloading_trusted_ = false;
    phase = PageLoadPhase::started;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // A failed load that another one replaces (the program's page, the page again once its
    // certificate is trusted) finishes with the view still naming the page before it, which
    // is on its way out: the load in its place is the one that finishes.
    if (self->reloading_trusted_ || self->recovery_->replaces_failed_load()) return;
    focus_page(self->window_, self->web_view_);
    phase = PageLoadPhase::finished;
  } else {
    return;
  }
  self->tell_page_load(phase);
}

// The page is gone with its process, until the page recovery has loaded it (or the
// program's page) again.
void ShellWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer data) {
  static_cast<ShellWindow*>(data)->tell_page_load(PageLoadPhase::gone);
}

void ShellWindow::tell_page_load(PageLoadPhase phase) {
  if (!setup_.page_load) return;
  const char* uri = webkit_web_view_get_uri(web_view_);
  auto url = url::parse(uri != nullptr ? uri : "about:blank");
  if (!url) url = url::parse("about:blank");
  if (!url) return;
  setup_.page_load(*this, *url, phase);
}

gboolean ShellWindow::on_tls_errors(WebKitWebView* view, gchar* failing_uri,
                                    GTlsCertificate* certificate, GTlsCertificateFlags,
                                    gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  auto url = url::parse(failing_uri != nullptr ? failing_uri : "");
  if (!url || !url->has_host()) return FALSE;
  const std::uint16_t port =
      url->port_number().value_or(url::default_port(url->scheme()).value_or(443));
  if (!self->web_.trust_dev_certificate(url->hostname(), port, certificate)) return FALSE;
  self->reloading_trusted_ = true;
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

// Tells the window manager which of its own functions (minimize, maximize, close, resize)
// the window offers; on X11 these are the Motif hints that its keys and menus follow. Left
// as GTK sets them unless the entry turns one off.
void ShellWindow::on_realize(GtkWidget* widget, gpointer data) {
  const config::WindowEntry& entry = static_cast<ShellWindow*>(data)->setup_.entry;
  int removed = 0;
  if (!entry.minimizable) removed |= GDK_FUNC_MINIMIZE;
  if (!entry.maximizable) removed |= GDK_FUNC_MAXIMIZE;
  if (!entry.closable) removed |= GDK_FUNC_CLOSE;
  if (!entry.resizable) removed |= GDK_FUNC_RESIZE;
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window != nullptr && !gtk_window_get_decorated(GTK_WINDOW(widget))) {
    draws_own_decorations(window);
  }
  // With GDK_FUNC_ALL set, the other bits name the functions that are taken away.
  if (removed != 0 && window != nullptr) {
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
  }
}

void ShellWindow::minimize() {
  if (setup_.entry.minimizable) gtk_window_iconify(window_);
}

void ShellWindow::toggle_maximized() {
  if (setup_.entry.maximizable) gtk::toggle_maximized(window_);
}

void ShellWindow::save_state() {
  screen_->save_state();
}

// Full screen, the page has the whole screen: the round buttons are not drawn over it.
gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (self->title_bar_ && (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) {
    self->title_bar_->set_shown((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0);
  }
  return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Off the screen by now: what was last taken is written.
  self->screen_->flush_state();
  if (self->on_destroyed_) self->on_destroyed_();  // may delete self
}

Result<std::unique_ptr<WebAuthSession>> ShellWindow::make_web_auth_session(
    const std::string& url, const std::string& callback_scheme, WebAuthCompletion completion) {
  if (window_ == nullptr || web_view_ == nullptr) {
    return make_error("the window has no native window");
  }
  return std::unique_ptr<WebAuthSession>(std::make_unique<SignInWindow>(
      window_, web_view_, web_, url, callback_scheme, std::move(completion)));
}

}  // namespace corvane::shell::gtk
