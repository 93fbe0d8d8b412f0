#include "page_recovery.h"

#include <chrono>
#include <utility>

#include "corvane/url/url.h"
#include "gobject_ptr.h"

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

// The href as our parser writes it, so that WebKit's spelling of an address and ours
// compare equal; "" for what does not parse.
std::string normalized(const char* uri) {
  auto url = url::parse(uri != nullptr ? uri : "");
  return url ? url->href() : std::string();
}

bool is_web(const url::Url& url) {
  return url.scheme() == "https" || url.scheme() == "http";
}

}  // namespace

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

PageRecovery::PageRecovery(WebKitWebView* view, std::string start_url)
    : view_(view), start_url_(std::move(start_url)), monitor_(g_network_monitor_get_default()) {
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  if (monitor_ != nullptr) {
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
  }
}

PageRecovery::~PageRecovery() {
  cancel_retry();
  if (try_again_source_ != 0) g_source_remove(try_again_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
}

std::optional<bool> PageRecovery::decide(const char* uri) {
  auto url = url::parse(uri != nullptr ? uri : "");
  if (!url) return std::nullopt;
  const FailurePageRequest request = failure_page_request(*url);
  if (request == FailurePageRequest::none) return std::nullopt;
  if (request == FailurePageRequest::page && !pending_page_.empty() &&
      url->href() == pending_page_) {
    pending_page_.clear();  // the token serves once
    return true;
  }
  // "Try again", or a reload of the program's page (View > Reload): the page the user
  // was trying to reach, through the navigation handler like any other load. Started
  // once this decision is over.
  if (showing_ && try_again_source_ == 0) {
    try_again_source_ = g_idle_add(on_try_again_asked, this);
  }
  // The page itself, reached any other way (an old entry of the history, a page that
  // names it), is never shown, nor handed to the browser.
  return false;
}

void PageRecovery::show(FailureReason reason) {
  GCharPtr token(g_uuid_string_random());
  const std::string page = failure_page_url(reason, token.get());
  pending_page_ = normalized(page.c_str());
  pending_reason_ = reason;
  webkit_web_view_load_uri(view_, page.c_str());
}

void PageRecovery::try_again() {
  cancel_retry();
  if (target_.empty()) target_ = start_url_;
  if (showing_ == FailureReason::stopped) process_ends_.reloaded(ProcessEndRecovery::Clock::now());
  webkit_web_view_load_uri(view_, target_.c_str());
}

std::string PageRecovery::web_page_shown() const {
  const char* shown = webkit_web_view_get_uri(view_);
  auto url = url::parse(shown != nullptr ? shown : "");
  return url && is_web(*url) ? std::string(shown) : start_url_;
}

bool PageRecovery::go_back_to_page_it_had() {
  // A page that now sends the window away itself would only do so again.
  if (page_it_had_.empty() || going_back_) return false;
  going_back_ = true;
  replaces_failed_load_ = true;
  // A load of its own, not a reload: the view names the address that was sent away.
  webkit_web_view_load_uri(view_, page_it_had_.c_str());
  return true;
}

void PageRecovery::schedule_retry() {
  cancel_retry();
  const auto delay = retry_delay(failures_);
  retry_source_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), on_retry_due, this);
}

void PageRecovery::cancel_retry() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                      GError* error, gpointer data) {
  // Whatever happens, the web view never shows its own error text: it would stand under
  // the failed page's address, and its own default load would cut short a newer one.
  auto* self = static_cast<PageRecovery*>(data);
  self->load_failed_ = true;
  auto reason = error != nullptr
                    ? failure_reason(LoadError{load_error_domain(error->domain), error->code})
                    : std::optional<FailureReason>(FailureReason::failed);
  // The window's first load stopped by the policy (its server sent it where the window
  // does not go) leaves no page at all: the program's page stands in, with Try again, for
  // an empty window that would stay empty.
  if (!reason && !self->shown_any_ && error->domain == WEBKIT_POLICY_ERROR) {
    reason = FailureReason::failed;
  }
  // Stopped by the policy past its commit: the page is gone and the view empty. The
  // window goes back to its page; with none to go back to, the program's page stands in
  // for the address that was sent away.
  if (!reason && self->committed_ && error->domain == WEBKIT_POLICY_ERROR) {
    if (self->go_back_to_page_it_had()) return TRUE;
    reason = FailureReason::failed;
  }
  if (!reason) {
    // Stopped on purpose: the window keeps what it shows. While the program's page stands
    // in, an attempt cut short this way still leaves the next one due.
    if (self->showing_ && *self->showing_ != FailureReason::stopped && self->retry_source_ == 0) {
      self->schedule_retry();
    }
    return TRUE;
  }
  auto failed = url::parse(failing_uri != nullptr ? failing_uri : "");
  // The program's own page failing would only fail again.
  if (!failed || failure_page_request(*failed) != FailurePageRequest::none) return TRUE;

  // Try again asks for a page of the web: where a redirect sent the window (data:,
  // javascript:) is no page to try again, the address that sent it there is.
  self->target_ = is_web(*failed) ? failing_uri : self->web_page_shown();
  ++self->failures_;
  // A retry that fails as the last one did leaves the page as it is.
  if (self->showing_ != reason) {
    self->show(*reason);
    self->replaces_failed_load_ = true;
  }
  self->schedule_retry();
  return TRUE;
}

void PageRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  auto url = url::parse(uri != nullptr ? uri : "");
  if (event == WEBKIT_LOAD_STARTED) {
    // A load that replaces a failed one keeps going back as its own.
    if (!self->replaces_failed_load_) self->going_back_ = false;
    self->replaces_failed_load_ = false;
    self->committed_ = false;
    self->load_failed_ = false;
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    if (!self->load_failed_ && url && failure_page_request(*url) == FailurePageRequest::none) {
      self->page_it_had_ = uri;
      self->going_back_ = false;
      self->failures_ = 0;
    }
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->shown_any_ = true;
  self->committed_ = true;
  if (url && failure_page_request(*url) == FailurePageRequest::page) {
    self->showing_ = self->pending_reason_;
    return;
  }
  // Another page is shown: whatever stood in for it is over. The count of failures in a
  // row goes on until a page has loaded whole: a load that fails past its commit adds one.
  self->showing_.reset();
  self->target_.clear();
  self->cancel_retry();
}

void PageRecovery::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  // The page moving within itself (its history, its fragment) is still the page it had.
  auto* self = static_cast<PageRecovery*>(data);
  if (webkit_web_view_is_loading(view) || self->page_it_had_.empty()) return;
  const char* uri = webkit_web_view_get_uri(view);
  auto url = url::parse(uri != nullptr ? uri : "");
  if (url && failure_page_request(*url) == FailurePageRequest::none) self->page_it_had_ = uri;
}

void PageRecovery::on_process_terminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer data) {
  // The program never ends the process itself; an end it asked for is no failure.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<PageRecovery*>(data);
  if (self->showing_) {
    // The program's page loads again in a new process; the page it stands for does not.
    self->show(*self->showing_);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  // A view that never committed a page has nothing to reload, though it names the page
  // it was loading (a first load whose redirect WebKit ended the process for).
  const bool has_page = self->shown_any_ && uri != nullptr && *uri != '\0';
  if (self->process_ends_.reload_after_end(ProcessEndRecovery::Clock::now())) {
    if (has_page) {
      webkit_web_view_reload(view);
    } else {
      webkit_web_view_load_uri(view, self->start_url_.c_str());
    }
    return;
  }
  self->cancel_retry();
  self->target_ = has_page ? uri : self->start_url_;
  self->failures_ = 0;
  self->show(FailureReason::stopped);
}

void PageRecovery::on_network_changed(GNetworkMonitor*, gboolean, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  // Only the unreachable service gains from a new network, and a load under way is
  // already an attempt.
  if (!self->showing_ || *self->showing_ == FailureReason::stopped) return;
  if (webkit_web_view_is_loading(self->view_)) return;
  self->failures_ = 0;
  self->try_again();
}

gboolean PageRecovery::on_retry_due(gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  self->retry_source_ = 0;
  self->try_again();
  return G_SOURCE_REMOVE;
}

gboolean PageRecovery::on_try_again_asked(gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  self->try_again_source_ = 0;
  if (self->showing_) self->try_again();
  return G_SOURCE_REMOVE;
}

}  // namespace corvane::shell::gtk
