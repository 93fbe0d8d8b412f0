/*
 * Connects a web view to the session that decides what happens to its page. WebKit signals,
 * network changes and two main-loop sources are turned into calls on session_, and the list of
 * actions it returns is carried out by run(), the one place that loads, reloads, arms timers or
 * tells the program. The session never touches the view here; it is given the view's URI and
 * loading state as values. The callbacks get a raw pointer to the object, so the destructor has to
 * detach them.
 */
#include "page_life.h"

#include <utility>

#include "gobject_ptr.h"
#include "web_context.h"

namespace corvane::shell::gtk {
namespace {

namespace e = load_errors;

// The decision reads error codes by number; these are the numbers of the headers.
static_assert(G_IO_ERROR_CANCELLED == e::kIoCancelled);
static_assert(G_IO_ERROR_TIMED_OUT == e::kIoTimedOut);
static_assert(G_IO_ERROR_HOST_UNREACHABLE == e::kIoHostUnreachable);
static_assert(G_IO_ERROR_NETWORK_UNREACHABLE == e::kIoNetworkUnreachable);
static_assert(G_IO_ERROR_CONNECTION_REFUSED == e::kIoConnectionRefused);
static_assert(G_IO_ERROR_CONNECTION_CLOSED == e::kIoConnectionClosed);
static_assert(G_IO_ERROR_NOT_CONNECTED == e::kIoNotConnected);
static_assert(G_TLS_ERROR_BAD_CERTIFICATE == e::kTlsBadCertificate);
static_assert(G_TLS_ERROR_NOT_TLS == e::kTlsNotTls);
static_assert(G_TLS_ERROR_EOF == e::kTlsEof);
static_assert(WEBKIT_NETWORK_ERROR_CANCELLED == e::kNetworkCancelled);
static_assert(WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ==
              e::kPolicyFrameInterrupted);

std::string random_token() {
  GCharPtr token(g_uuid_string_random());
  return token.get();
}

}  // namespace

// Quarks are assigned at run time, so they cannot be case labels and are compared one by one. A
// domain not listed becomes `other`, while the numeric code is still passed on beside it.
LoadErrorDomain load_error_domain(GQuark quark) {
  if (quark == G_IO_ERROR) return LoadErrorDomain::io;
  if (quark == G_RESOLVER_ERROR) return LoadErrorDomain::resolver;
  if (quark == G_TLS_ERROR) return LoadErrorDomain::tls;
  if (quark == WEBKIT_NETWORK_ERROR) return LoadErrorDomain::network;
  if (quark == WEBKIT_POLICY_ERROR) return LoadErrorDomain::policy;
  if (quark == WEBKIT_PLUGIN_ERROR) return LoadErrorDomain::plugin;
  if (quark == WEBKIT_DOWNLOAD_ERROR) return LoadErrorDomain::download;
  return LoadErrorDomain::other;
}

PageLife::PageLife(WebKitWebView* view, WebContext& web, std::string start_url,
                   RetrySchedule schedule, Hooks hooks)
    : view_(view),
      web_(web),
      hooks_(std::move(hooks)),
      monitor_(g_network_monitor_get_default()),
      session_(std::move(start_url), schedule, PageSession::Clock::now, random_token) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  if (monitor_ != nullptr) {
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
  }
}

// Both sources and all signal handlers carry `this`. The default network monitor is shared by the
// process and lives on after this object, so its handler must go as well as the view's.
PageLife::~PageLife() {
  cancel_retry();
  if (try_again_source_ != 0) g_source_remove(try_again_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
}

std::string PageLife::view_uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

// Clearing the id makes a repeated call harmless, since 0 means that no retry is pending.
void PageLife::cancel_retry() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
}

// Actions are carried out in list order, so a cancel_retry placed after a schedule_retry would
// undo it.
void PageLife::run(const PageActions& actions) {
  using Kind = PageAction::Kind;
  for (const PageAction& action : actions) {
    switch (action.kind) {
      case Kind::load:
      case Kind::show_own_page:
        webkit_web_view_load_uri(view_, action.url.c_str());
        break;
      case Kind::reload:
        webkit_web_view_reload(view_);
        break;
      case Kind::schedule_retry:
        // An earlier retry is dropped first, so at most one is pending and retry_source_ always
        // names it. The delay's count is taken as whole seconds: a count of 5 fires after about
        // five seconds.
        cancel_retry();
        retry_source_ =
            g_timeout_add_seconds(static_cast<guint>(action.delay.count()), on_retry_due, this);
        break;
      case Kind::cancel_retry:
        cancel_retry();
        break;
      case Kind::try_again_soon:
        // An idle source runs once control is back in the main loop, not inside the WebKit signal
        // being handled. Further requests before then are merged into the pending one.
        if (try_again_source_ == 0) try_again_source_ = g_idle_add(on_try_again_due, this);
        break;
      case Kind::tell:
        if (hooks_.told) hooks_.told(page_or_blank(webkit_web_view_get_uri(view_)), action.phase);
        break;
    }
  }
}

// The session's actions are run before the answer is returned, so a load they start is requested
// while the caller is still deciding. A null URI is judged as an empty one.
std::optional<bool> PageLife::decide(const char* uri) {
  PageSession::Decision decision = session_.decide(uri != nullptr ? uri : "");
  run(decision.actions);
  return decision.allowed;
}

void PageLife::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->run(self->session_.load_started());
      return;
    case WEBKIT_LOAD_COMMITTED:
      self->run(self->session_.load_committed(self->view_uri()));
      return;
    case WEBKIT_LOAD_FINISHED:
      self->run(self->session_.load_finished(self->view_uri()));
      return;
    case WEBKIT_LOAD_REDIRECTED:
      return;
  }
}

// Every failed load of the main frame is the session's: the web view never shows its own
// error text.
gboolean PageLife::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                  GError* error, gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  FailedLoad failed;
  failed.failing_uri = failing_uri != nullptr ? failing_uri : "";
  if (error != nullptr) failed.error = LoadError{load_error_domain(error->domain), error->code};
  failed.shown_uri = self->view_uri();
  // The lambda borrows failing_uri, which belongs to the signal's emitter, so the session may call
  // it only during load_failed(). Without the hook the answer is false.
  self->run(self->session_.load_failed(failed, [self, failing_uri] {
    return self->hooks_.taken_elsewhere && self->hooks_.taken_elsewhere(failing_uri);
  }));
  return TRUE;
}

gboolean PageLife::on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  // Returning FALSE leaves the error to WebKit, which then emits load-failed, so a refused
  // certificate reaches the session through on_load_failed().
  if (!self->web_.trust_dev_certificate_for(failing_uri, certificate)) return FALSE;
  self->run(self->session_.certificate_trusted(failing_uri));
  return TRUE;
}

void PageLife::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  // This only updates what the session knows; unlike the other handlers, it has no actions to run.
  self->session_.uri_changed(self->view_uri(), webkit_web_view_is_loading(view));
}

void PageLife::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  // The first argument tells a process ended through the WebKit API from one that crashed or
  // exceeded its memory limit.
  self->run(self->session_.process_ended(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API,
                                         self->view_uri()));
}

void PageLife::on_network_changed(GNetworkMonitor*, gboolean, gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  self->run(self->session_.network_changed(webkit_web_view_is_loading(self->view_)));
}

gboolean PageLife::on_retry_due(gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  // The id is cleared before the session runs, because its actions may arm a new retry. With
  // source 7 firing and 9 armed by run(), clearing afterwards would lose 9, and cancel_retry()
  // could no longer stop it.
  self->retry_source_ = 0;
  self->run(self->session_.retry_due());
  return G_SOURCE_REMOVE;
}

gboolean PageLife::on_try_again_due(gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  // Cleared first so that a try_again_soon among the resulting actions can queue a new idle call;
  // with the old id still set, run() would skip it.
  self->try_again_source_ = 0;
  self->run(self->session_.try_again_due());
  return G_SOURCE_REMOVE;
}

}  // namespace corvane::shell::gtk
