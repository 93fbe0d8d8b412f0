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

// The web view, its bridge, its navigation gate and its page's life, and
// its first load. The view takes a reference of its own (it is floating until the window
// holds it).
void ShellWindow::start_page() {
  const config::WindowEntry& entry = setup_.entry;
  web_view_ = make_web_view(web_, entry, setup_.scripts);

  bridge_ = std::make_unique<BridgeEndpoint>(web_view_, *this, std::move(setup_.bridge));
  navigation_ = std::make_unique<NavigationGate>(
      web_view_, std::move(setup_.navigation),
      [this](const char* uri) { return page_life_->decide(uri); },
      [this] { return bridge_->last_click_in_top_frame(); });
  PageLife::Hooks hooks;
  // A failed load of a page the window never shows is not the service's failure.
  hooks.taken_elsewhere = [this](const char* failing_uri) {
    return decide_navigation(failing_uri, NavigationKind::failed,
                             {NavigationFrame::top, false, false});
  };
  hooks.told = [this](const url::Url& page, PageLoadPhase phase) { told(page, phase); };
  page_life_ =
      std::make_unique<PageLife>(web_view_, web_, entry.url, setup_.retry, std::move(hooks));

  webkit_web_view_load_uri(web_view_, entry.url.c_str());
}

ShellWindow::~ShellWindow() {
  page_life_.reset();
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

// A finished load puts the keyboard focus in the page.
void ShellWindow::told(const url::Url& page, PageLoadPhase phase) {
  if (phase == PageLoadPhase::finished) focus_page(window_, web_view_);
  if (setup_.page_load) setup_.page_load(*this, page, phase);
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
