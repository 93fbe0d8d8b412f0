#include "sign_in_window.h"

#include <utility>

#include "corvane/main_thread.h"
#include "corvane/url/url.h"
#include "web_context.h"

namespace corvane::shell::gtk {

struct SignInWindow::State : std::enable_shared_from_this<State> {
  GtkWindow* anchor = nullptr;
  WebKitWebView* anchor_view = nullptr;
  WebContext* web = nullptr;
  std::string url;
  std::string callback_scheme;
  WebAuthCompletion completion;
  GtkWidget* window = nullptr;
  gulong anchor_destroy_handler = 0;
  bool started = false;
  bool done = false;
  // Set once the callback URL was seen: the load that our ignoring of it cancels is no
  // failure.
  bool callback_seen = false;

  bool is_callback(const char* uri) const {
    if (uri == nullptr) return false;
    auto parsed = url::parse(uri);
    return parsed && parsed->scheme() == callback_scheme;
  }

  // Closes the window without reporting anything.
  void close_window() {
    if (anchor_destroy_handler != 0) {
      g_signal_handler_disconnect(anchor, anchor_destroy_handler);
      anchor_destroy_handler = 0;
    }
    if (GtkWidget* widget = std::exchange(window, nullptr)) gtk_widget_destroy(widget);
  }

  void complete(WebAuthOutcome outcome) {
    if (done) return;
    done = true;
    auto keep = shared_from_this();
    WebAuthCompletion finished = std::move(completion);
    completion = nullptr;
    close_window();
    if (finished) finished(std::move(outcome));
  }

  // Completes on a later turn of the event loop, outside the web view's signal handler
  // (the completion destroys the view).
  void complete_later(WebAuthOutcome outcome) {
    auto keep = shared_from_this();
    const Status posted = main_thread::post(
        [keep, outcome = std::move(outcome)]() mutable { keep->complete(std::move(outcome)); });
    if (!posted)
      complete(WebAuthOutcome{std::nullopt,
                              WebAuthError{kSignInLoadFailedCode, posted.error().message}});
  }

  static WebAuthOutcome cancelled() {
    return {std::nullopt, WebAuthError{kWebAuthCancelledCode, "The sign-in was cancelled."}};
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!self->is_callback(uri)) return FALSE;
    // The callback URL is the outcome; the view never loads it.
    webkit_policy_decision_ignore(decision);
    if (self->callback_seen || self->done) return TRUE;
    self->callback_seen = true;
    self->complete_later(WebAuthOutcome{std::string(uri), std::nullopt});
    return TRUE;
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->done || self->callback_seen || self->is_callback(failing_uri)) return TRUE;
    // Cancelled loads are superseded by another navigation, not failures of the sign-in.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    self->complete_later(WebAuthOutcome{
        std::nullopt,
        WebAuthError{kSignInLoadFailedCode,
                     error != nullptr ? error->message : "The page failed to load."}});
    return TRUE;
  }

  static gboolean on_tls_errors(WebKitWebView* view, gchar* failing_uri,
                                GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (!self->web->trust_dev_certificate_for(failing_uri, certificate)) return FALSE;
    webkit_web_view_load_uri(view, failing_uri);
    return TRUE;
  }

  // Escape closes the sign-in as the window's close button does.
  // A sign-in page is another site's: it takes neither the screen nor the pointer.
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer) { return TRUE; }
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer) {
    if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_window_close(GTK_WINDOW(widget));
    return TRUE;
  }

  // The user closed the window (or something else destroyed it).
  static void on_window_destroy(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->window != widget) return;
    self->window = nullptr;
    self->complete(cancelled());
  }

  // The anchor window, and with it the page that asked, is gone: nothing to report to.
  static void on_anchor_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->anchor_destroy_handler = 0;
    self->done = true;
    self->completion = nullptr;
    self->close_window();
  }
};

SignInWindow::SignInWindow(GtkWindow* anchor, WebKitWebView* anchor_view, WebContext& web,
                           std::string url, std::string callback_scheme,
                           WebAuthCompletion completion)
    : state_(std::make_shared<State>()) {
  state_->anchor = anchor;
  state_->anchor_view = anchor_view;
  state_->web = &web;
  state_->url = std::move(url);
  state_->callback_scheme = std::move(callback_scheme);
  state_->completion = std::move(completion);
}

SignInWindow::~SignInWindow() {
  // Released while open: it closes without an outcome.
  state_->done = true;
  state_->completion = nullptr;
  state_->close_window();
}

bool SignInWindow::start() {
  State& state = *state_;
  if (state.started || state.done || state.anchor == nullptr) return false;
  state.started = true;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, "Sign in");
  gtk_window_set_transient_for(window, state.anchor);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(window, 520, 680);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);

  // Related to the anchor's view: the same web context and website data, so the
  // provider's cookies stay for the next sign-in, and the same web process (a view of its
  // own process on the shared context did not start its loads after an earlier sign-in
  // view had closed). Settings and page scripts are this view's own: no bridge here.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", state.anchor_view, nullptr));
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(State::on_decide_policy), &state);
  g_signal_connect(view, "load-failed", G_CALLBACK(State::on_load_failed), &state);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(State::on_tls_errors), &state);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(State::on_enter_fullscreen), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(State::on_permission_request), nullptr);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(State::on_key_press), nullptr);
  g_signal_connect(widget, "destroy", G_CALLBACK(State::on_window_destroy), &state);
  state.anchor_destroy_handler =
      g_signal_connect(state.anchor, "destroy", G_CALLBACK(State::on_anchor_destroy), &state);
  state.window = widget;

  webkit_web_view_load_uri(view, state.url.c_str());
  gtk_widget_show_all(widget);
  return true;
}

void SignInWindow::cancel() {
  if (!state_->started) return;
  state_->complete(State::cancelled());
}

}  // namespace corvane::shell::gtk
