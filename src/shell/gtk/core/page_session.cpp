#include "corvane/shell/gtk/core/page_session.h"

#include <utility>

namespace corvane::shell {
namespace {

// The href as our parser writes it, so that WebKit's spelling of an address and ours
// compare equal; "" for what does not parse.
std::string normalized(std::string_view uri) {
  auto url = url::parse(uri);
  return url ? url->href() : std::string();
}

bool is_web(const url::Url& url) {
  return url.scheme() == "https" || url.scheme() == "http";
}

}  // namespace

url::Url page_or_blank(const char* uri) {
  if (uri != nullptr && *uri != '\0') {
    if (auto url = url::parse(uri)) return std::move(*url);
  }
  auto blank = url::parse("about:blank");
  return std::move(*blank);
}

PageSession::PageSession(std::string start_url, RetrySchedule schedule, Now now,
                         MakeToken make_token)
    : start_url_(std::move(start_url)),
      schedule_(schedule),
      now_(std::move(now)),
      make_token_(std::move(make_token)) {}

bool PageSession::is_own_page(std::string_view uri) const {
  auto url = url::parse(uri);
  return url && failure_page_request(*url) != FailurePageRequest::none;
}

void PageSession::show(FailureReason reason, PageActions& out) {
  std::string page = failure_page_url(reason, make_token_());
  pending_page_ = normalized(page);
  pending_reason_ = reason;
  out.push_back(PageAction::show_own_page(std::move(page)));
}

void PageSession::try_again(PageActions& out) {
  cancel_retry(out);
  if (target_.empty()) target_ = start_url_;
  if (showing_ == FailureReason::stopped) process_ends_.reloaded(now_());
  out.push_back(PageAction::load(target_));
}

void PageSession::schedule_retry(PageActions& out) {
  retry_scheduled_ = true;
  out.push_back(PageAction::schedule_retry(retry_delay(failures_, schedule_)));
}

void PageSession::cancel_retry(PageActions& out) {
  if (!std::exchange(retry_scheduled_, false)) return;
  out.push_back(PageAction::cancel_retry());
}

PageActions PageSession::load_started() {
  // A load that replaces a failed one keeps going back as its own.
  if (!replaces_failed_load_) going_back_ = false;
  replaces_failed_load_ = false;
  reloading_trusted_ = false;
  committed_ = false;
  load_failed_ = false;
  return {PageAction::tell(PageLoadPhase::started)};
}

PageActions PageSession::load_committed(std::string_view uri) {
  PageActions out;
  shown_any_ = true;
  committed_ = true;
  auto url = url::parse(uri);
  if (url && failure_page_request(*url) == FailurePageRequest::page) {
    showing_ = pending_reason_;
    return out;
  }
  // Another page is shown: whatever stood in for it is over. The count of failures in a
  // row goes on until a page has loaded whole: a load that fails past its commit adds one.
  showing_.reset();
  target_.clear();
  cancel_retry(out);
  return out;
}

PageActions PageSession::load_failed(const FailedLoad& failed,
                                     const std::function<bool()>& taken_elsewhere) {
  namespace e = load_errors;
  const std::optional<LoadError>& error = failed.error;
  const bool is_policy = error && error->domain == LoadErrorDomain::policy;
  // A load of the top frame that ends before any answer (a name that does not resolve, a
  // refused connection) was let through for its answer to be judged; the handler says
  // whether it was one the window would never have shown. A window that never showed a
  // page gets the program's page all the same, and loads cut short on purpose (a
  // download, a newer load) are never the handler's.
  if (error && shown_any_ && !(is_policy && error->code == e::kPolicyFrameInterrupted) &&
      !(error->domain == LoadErrorDomain::network && error->code == e::kNetworkCancelled) &&
      taken_elsewhere() && !is_policy) {
    return {};
  }

  // Whatever happens, the web view never shows its own error text: it would stand under
  // the failed page's address, and its own default load would cut short a newer one.
  PageActions out;
  load_failed_ = true;
  auto reason = error ? failure_reason(*error) : std::optional(FailureReason::failed);
  // The window's first load stopped by the policy (its server sent it where the window
  // does not go) leaves no page at all: the program's page stands in, with Try again, for
  // an empty window that would stay empty.
  if (!reason && !shown_any_ && is_policy) reason = FailureReason::failed;
  // Stopped by the policy past its commit (WebKit refused a redirect to data: or about:
  // after its empty answer replaced the page): the page is gone and the view empty. The
  // window goes back to its page, a load of its own rather than a reload, which would
  // only ask the redirect again; a page that now sends the window away itself would only
  // do so again. With none to go back to, the program's page stands in.
  if (!reason && committed_ && is_policy) {
    if (!page_it_had_.empty() && !going_back_) {
      going_back_ = true;
      replaces_failed_load_ = true;
      out.push_back(PageAction::load(page_it_had_));
      return out;
    }
    reason = FailureReason::failed;
  }
  if (!reason) {
    // Stopped on purpose: the window keeps what it shows. While the program's page stands
    // in, an attempt cut short this way still leaves the next one due.
    if (showing_ && *showing_ != FailureReason::stopped && !retry_scheduled_) {
      schedule_retry(out);
    }
    return out;
  }
  auto failing = url::parse(failed.failing_uri);
  // The program's own page failing would only fail again.
  if (!failing || failure_page_request(*failing) != FailurePageRequest::none) return out;

  // Try again asks for a page of the web: where a redirect sent the window (data:,
  // javascript:) is no page to try again, the address that sent it there is.
  if (is_web(*failing)) {
    target_ = failed.failing_uri;
  } else {
    auto shown = url::parse(failed.shown_uri);
    target_ = shown && is_web(*shown) ? failed.shown_uri : start_url_;
  }
  ++failures_;
  // A retry that fails as the last one did leaves the page as it is.
  if (showing_ != reason) {
    show(*reason, out);
    replaces_failed_load_ = true;
  }
  schedule_retry(out);
  return out;
}

PageActions PageSession::load_finished(std::string_view uri) {
  auto url = url::parse(uri);
  if (!load_failed_ && url && failure_page_request(*url) == FailurePageRequest::none) {
    page_it_had_ = std::string(uri);
    going_back_ = false;
    failures_ = 0;
  }
  // A failed load that another one replaces (the program's page, the page again once its
  // certificate is trusted) finishes with the view still naming the page before it, which
  // is on its way out: the load in its place is the one that finishes.
  if (reloading_trusted_ || replaces_failed_load_) return {};
  return {PageAction::tell(PageLoadPhase::finished)};
}

void PageSession::uri_changed(std::string_view uri, bool loading) {
  // The page moving within itself (its history, its fragment) is still the page it had.
  if (loading || page_it_had_.empty()) return;
  auto url = url::parse(uri);
  if (url && failure_page_request(*url) == FailurePageRequest::none) page_it_had_ = uri;
}

PageActions PageSession::process_ended(bool requested, std::string_view uri) {
  // The page is gone with its process, until the window has loaded it (or the program's
  // page) again.
  PageActions out{PageAction::tell(PageLoadPhase::gone)};
  // The program never ends the process itself; an end it asked for is no failure.
  if (requested) return out;
  if (showing_) {
    // The program's page loads again in a new process; the page it stands for does not.
    show(*showing_, out);
    return out;
  }
  // A view that never committed a page has nothing to reload, though it names the page
  // it was loading (a first load whose redirect WebKit ended the process for).
  const bool has_page = shown_any_ && !uri.empty();
  if (process_ends_.reload_after_end(now_())) {
    if (has_page) {
      out.push_back(PageAction::reload());
    } else {
      out.push_back(PageAction::load(start_url_));
    }
    return out;
  }
  cancel_retry(out);
  target_ = has_page ? std::string(uri) : start_url_;
  failures_ = 0;
  show(FailureReason::stopped, out);
  return out;
}

PageActions PageSession::certificate_trusted(std::string_view failing_uri) {
  reloading_trusted_ = true;
  return {PageAction::load(std::string(failing_uri))};
}

PageActions PageSession::network_changed(bool loading) {
  PageActions out;
  // Only the unreachable service gains from a new network, and a load under way is
  // already an attempt.
  if (!showing_ || *showing_ == FailureReason::stopped || loading) return out;
  failures_ = 0;
  try_again(out);
  return out;
}

PageActions PageSession::retry_due() {
  PageActions out;
  retry_scheduled_ = false;
  try_again(out);
  return out;
}

PageActions PageSession::try_again_due() {
  PageActions out;
  try_again_asked_ = false;
  if (showing_) try_again(out);
  return out;
}

PageSession::Decision PageSession::decide(std::string_view uri) {
  auto url = url::parse(uri);
  if (!url) return {};
  const FailurePageRequest request = failure_page_request(*url);
  if (request == FailurePageRequest::none) return {};
  if (request == FailurePageRequest::page && !pending_page_.empty() &&
      url->href() == pending_page_) {
    pending_page_.clear();  // the token serves once
    return {true, {}};
  }
  // "Try again", or a reload of the program's page (View > Reload): the page the user
  // was trying to reach, through the navigation handler like any other load. Started
  // once this decision is over.
  Decision decision{false, {}};
  if (showing_ && !try_again_asked_) {
    try_again_asked_ = true;
    decision.actions.push_back(PageAction::try_again_soon());
  }
  // The page itself, reached any other way (an old entry of the history, a page that
  // names it), is never shown, nor handed to the browser.
  return decision;
}

}  // namespace corvane::shell
