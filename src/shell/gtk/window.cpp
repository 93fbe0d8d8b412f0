#include "window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "bridge_module.h"
#include "client_decorations.h"
#include "corvane/shell/bridge_scripts.h"
#include "corvane/url/url.h"
#include "gobject_ptr.h"
#include "menu.h"
#include "page_focus.h"
#include "sign_in_window.h"
#include "web_context.h"
#include "zoom_keys.h"

namespace corvane::shell::gtk {
namespace {

int to_size(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 65535.0)));
}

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
  if (setup_.state_file) {
    const window_state::WindowDefaults defaults{to_size(entry.width),     to_size(entry.height),
                                                to_size(entry.min_width), to_size(entry.min_height),
                                                entry.maximized,          entry.fullscreen};
    memory_ = std::make_unique<WindowMemory>(window_, defaults, *setup_.state_file);
  } else {
    gtk_window_set_default_size(window_, to_size(entry.width), to_size(entry.height));
    if (entry.maximized) gtk_window_maximize(window_);
    if (entry.fullscreen) gtk_window_fullscreen(window_);
  }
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
  if (bar != nullptr && gtk_widget_get_parent(bar) == nullptr) {
    // Hidden until Alt is pressed, as browsers do here; its accelerators work regardless.
    menu_bar_ = bar;
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_widget_hide(bar);
    gtk_widget_set_no_show_all(bar, TRUE);
    g_signal_connect(bar, "deactivate", G_CALLBACK(on_menu_deactivated), this);
  }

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

  g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect_after(widget, "key-press-event", G_CALLBACK(on_unhandled_key_press), this);
  g_signal_connect(widget, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(widget, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), this);

  gtk_widget_show_all(box);
  if (entry.visible) gtk_widget_show(widget);
  gtk_widget_grab_focus(view);
}

// The web view with the page's scripts and the bridge's mark, its signals, and its first
// load. The view takes a reference of its own (it is floating until the window holds it).
void ShellWindow::start_page() {
  const config::WindowEntry& entry = setup_.entry;
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // This view carries the bridge: the web-process module looks for this handler (see
  // bridge_module.h). Nothing posts to it; calls arrive as user messages.
  webkit_user_content_manager_register_script_message_handler_in_world(
      content.get(), std::string(kBridgeHandler).c_str(), std::string(kBridgeWorld).c_str());
  for (const auto& [source, frames] : setup_.scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(),
        frames == ScriptFrames::main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), entry.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_.get(),
                                           "user-content-manager", content.get(), "settings",
                                           settings.get(), nullptr));
  GtkWidget* view = GTK_WIDGET(web_view_);
  gtk_widget_set_name(view, entry.label.c_str());
  const GdkRGBA background{entry.background.r / 255.0, entry.background.g / 255.0,
                           entry.background.b / 255.0, entry.background.a / 255.0};
  webkit_web_view_set_background_color(web_view_, &background);
  // The minimum inner size: the window cannot be made smaller than its content.
  gtk_widget_set_size_request(view, to_size(entry.min_width), to_size(entry.min_height));

  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "user-message-received", G_CALLBACK(on_bridge_message), this);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(web_view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(web_view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(web_view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission_request), this);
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
  alive_.reset();
  page_life_.reset();
  memory_.reset();
  // The widgets may outlive this object for a moment while GTK tears the window down.
  if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_, this);
  if (menu_bar_ != nullptr) g_signal_handlers_disconnect_by_data(menu_bar_, this);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
}

// The program's web-process module runs the script (see bridge_module.h for why not the
// web view's own evaluation).
void ShellWindow::evaluate_script(const std::string& script) {
  webkit_web_view_send_message_to_page(
      web_view_, webkit_user_message_new(kRunScriptMessage, g_variant_new_string(script.c_str())),
      nullptr, nullptr, nullptr);
}

Status ShellWindow::start_dragging() {
  if (!last_press_) return make_error("there is no mouse press to move the window from");
  const Press press = *std::exchange(last_press_, std::nullopt);
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
  return {};
}

Status ShellWindow::start_resize_dragging(ResizeDirection direction) {
  if (!last_press_) return make_error("there is no mouse press to resize the window from");
  const Press press = *std::exchange(last_press_, std::nullopt);
  gtk_window_begin_resize_drag(window_, to_edge(direction), static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
  return {};
}

// One bridge call from the top frame's page, posted by the program's web-process module:
// the module says which frame it came from, the page only what it asks for. The request
// is parsed once and the command runs; the message is kept until its one reply, the
// answer written as text, which may come later (a helper program that has ended). A reply
// that comes after the window has closed goes nowhere.
gboolean ShellWindow::on_bridge_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  const std::string_view name = webkit_user_message_get_name(message);
  if (name == kClickMessage) {
    GVariant* top = webkit_user_message_get_parameters(message);
    self->last_click_in_top_frame_ = top != nullptr &&
                                     g_variant_is_of_type(top, G_VARIANT_TYPE(kClickType)) &&
                                     g_variant_get_boolean(top);
    return TRUE;
  }
  if (name != kBridgeMessage) return FALSE;
  gboolean top_frame = FALSE;
  const char* text = "";
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(kBridgeRequestType))) {
    g_variant_get(parameters, kBridgeRequestRead, &top_frame, &text);
  }
  BridgeRequest request = parse_bridge_request(text);

  // The page's URL as the web view has it now; nothing the page says about itself counts.
  const char* uri = webkit_web_view_get_uri(self->web_view_);
  CallSource source;
  source.top_frame = top_frame;
  source.page_url = uri != nullptr ? uri : "";
  source.webview_label = self->label();

  CommandCall call;
  call.command = std::move(request.command);
  call.args = std::move(request.args);
  call.bytes_payload = request.bytes_payload;
  call.window = self;
  // A reference of the reply's own: the message is the signal's only while it is emitted.
  auto kept =
      GObjectPtr<WebKitUserMessage>::adopt(static_cast<WebKitUserMessage*>(g_object_ref(message)));
  CommandReply reply(
      call.command, [message = std::move(kept),
                     alive = std::weak_ptr<const bool>(self->alive_)](CommandAnswer answer) {
        if (alive.expired()) return;
        // WebKit takes the reply's floating reference.
        webkit_user_message_send_reply(
            message.get(),
            webkit_user_message_new(
                kBridgeMessage, g_variant_new_string(bridge_answer(std::move(answer)).c_str())));
      });
  if (!request.refusal.empty()) {
    reply(make_error(request.refusal));
  } else if (self->setup_.bridge) {
    self->setup_.bridge(source, call, std::move(reply));
  } else {
    reply(make_error(not_allowed_text(call.command)));
  }
  return TRUE;
}

bool ShellWindow::decide_navigation(const char* uri, NavigationKind kind, RequestFacts facts) {
  auto url = url::parse(uri != nullptr ? uri : "");
  // WebKit hands over URLs it has parsed itself; one our parser rejects cannot be judged,
  // so it is refused without handing it anywhere.
  if (!url) return !setup_.navigation;
  return decide_navigation(*url, kind, facts);
}

bool ShellWindow::decide_navigation(const url::Url& url, NavigationKind kind, RequestFacts facts) {
  if (!setup_.navigation) return true;
  const url::Url page = page_or_blank(webkit_web_view_get_uri(web_view_));
  return setup_.navigation(
      NavigationRequest{url, kind, page, facts.frame, facts.user_click, facts.redirect});
}

// WebKit does not say which frame a navigation is for; the user's click does, when one
// started it: the module reports each click, with its frame, before the click has any
// effect. A request for a new window is a top-level one, whichever frame asked.
ShellWindow::RequestFacts ShellWindow::facts_of(WebKitNavigationAction* action,
                                                bool new_window) const {
  RequestFacts facts;
  facts.redirect = webkit_navigation_action_is_redirect(action);
  facts.user_click = !facts.redirect && webkit_navigation_action_is_user_gesture(action) &&
                     last_click_in_top_frame_;
  facts.frame = new_window || facts.user_click ? NavigationFrame::top : NavigationFrame::unknown;
  return facts;
}

// Every navigation action is judged, sub-frames included. Requests for a new window go to
// the handler as such; the shell itself never opens a second window, so WebKit is always
// told no.
gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return self->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const char* uri = webkit_uri_request_get_uri(request);
  // The program's page for a page it cannot show is the shell's business, not the
  // handler's (which shows only the service's pages).
  const std::optional<bool> own = self->page_life_->decide(uri);
  const bool allowed =
      own ? *own
          : self->decide_navigation(uri,
                                    new_window ? NavigationKind::new_window : NavigationKind::show,
                                    self->facts_of(action, new_window));
  if (allowed && !new_window) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open asks for a new web view rather than a policy decision: the handler judges it
// as a new window, and WebKit gets none.
GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  (void)self->decide_navigation(webkit_uri_request_get_uri(request), NavigationKind::new_window,
                                self->facts_of(action, true));
  return nullptr;
}

// A load reaches its response only after its navigation was let through. WebKit asks
// nothing between the navigation of a link with the download attribute and its download,
// so the handler lets the page's own files (blob:, data:) through at the navigation; here
// a load of one that would be shown (not downloaded) is refused. The response is the one
// request whose frame WebKit names. Whatever the handler allows gets WebKit's default:
// shown when it can be, downloaded otherwise.
gboolean ShellWindow::decide_response(WebKitResponsePolicyDecision* decision) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  auto url = url::parse(uri != nullptr ? uri : "");
  const RequestFacts facts{webkit_response_policy_decision_is_main_frame_main_resource(decision)
                               ? NavigationFrame::top
                               : NavigationFrame::sub,
                           false, false};
  // Parsed once here: an address the parser rejects is refused, as at its navigation.
  const bool allowed = url ? failure_page_request(*url) != FailurePageRequest::none ||
                                 decide_navigation(*url, NavigationKind::response, facts)
                           : !setup_.navigation;
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// A finished load puts the keyboard focus in the page.
void ShellWindow::told(const url::Url& page, PageLoadPhase phase) {
  if (phase == PageLoadPhase::finished) focus_page(window_, web_view_);
  if (setup_.page_load) setup_.page_load(*this, page, phase);
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  self->alt_alone_ = false;
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = Press{event->button, event->x_root, event->y_root, event->time,
                              gdk_event_get_device(reinterpret_cast<GdkEvent*>(event))};
  }
  return FALSE;  // the page gets every press
}

gboolean ShellWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (self->last_press_ && self->last_press_->button == event->button) self->last_press_.reset();
  return FALSE;  // and every release
}

gboolean ShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Alt pressed and released with nothing in between shows the menu bar.
  self->alt_alone_ = is_alt(event->keyval);
  if (self->menu_bar_ != nullptr && open_menu_for_key(self->menu_bar_, *event)) return TRUE;
  if (self->setup_.entry.zoom_hotkeys) {
    const auto level =
        zoom_level_after_key(event->keyval, static_cast<GdkModifierType>(event->state),
                             webkit_web_view_get_zoom_level(self->web_view_));
    if (level) {
      webkit_web_view_set_zoom_level(self->web_view_, *level);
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
gboolean ShellWindow::on_unhandled_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (!is_print_key(*event)) return FALSE;
  self->print_page();
  return TRUE;
}

// The system's print dialog for the page, a dialog of this window, as window.print()
// opens it.
void ShellWindow::print_page() {
  auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view_));
  webkit_print_operation_run_dialog(operation.get(), window_);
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
  if (!setup_.entry.maximizable) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

gboolean ShellWindow::on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (is_alt(event->keyval) && self->alt_alone_) {
    self->alt_alone_ = false;
    self->show_menu_bar();
  }
  return FALSE;
}

void ShellWindow::show_menu_bar() {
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

void ShellWindow::on_menu_deactivated(GtkMenuShell* bar, gpointer) {
  gtk_widget_hide(GTK_WIDGET(bar));
}

void ShellWindow::save_state() {
  if (memory_) memory_->save_now();
}

// The window is about to close (its close button, the window manager): its state is
// taken while it is still on the screen.
gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ShellWindow*>(data)->save_state();
  return FALSE;
}

// Full screen, the page has the whole screen: the round buttons are not drawn over it.
gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (self->title_bar_ && (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) {
    self->title_bar_->set_shown((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0);
  }
  return FALSE;
}

// A page element asks for the screen (requestFullscreen): WebKit makes the window full
// screen, and leaves it when the page exits full screen or the user presses Escape.
gboolean ShellWindow::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (!self->page_may_take_screen()) return TRUE;  // refused: the window stays as it is
  if (self->memory_) self->memory_->set_page_fullscreen(true);
  return FALSE;  // WebKit's own handling
}

gboolean ShellWindow::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (self->memory_) self->memory_->set_page_fullscreen(false);
  return FALSE;
}

bool ShellWindow::page_may_take_screen() const {
  if (!setup_.screen) return true;
  const char* shown = webkit_web_view_get_uri(web_view_);
  auto page = url::parse(shown != nullptr ? shown : "");
  return page && setup_.screen(*page);
}

// Pointer lock is asked of the window; every other request keeps WebKit's own answer.
gboolean ShellWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                            gpointer data) {
  if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  if (static_cast<ShellWindow*>(data)->page_may_take_screen()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  // Off the screen by now: what was last taken is written.
  if (self->memory_) self->memory_->flush();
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
