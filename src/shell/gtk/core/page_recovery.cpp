#include "corvane/shell/gtk/core/page_recovery.h"

#include <algorithm>
#include <charconv>

#include "corvane/program_origin/program_origin.h"

namespace corvane::shell {
namespace {

namespace e = load_errors;
using Domain = LoadErrorDomain;

// The program's page and its button, on the program origin.
constexpr std::string_view kPagePath = "/unavailable.html";
constexpr std::string_view kTryAgainPath = "/try-again";

}  // namespace

std::optional<FailureReason> failure_reason(const LoadError& error) {
  // Loads the program or the user stopped on purpose: a newer navigation, a navigation
  // the policy refused, a response handed to the downloads, media taken over by a player.
  if (error.domain == Domain::policy || error.domain == Domain::plugin ||
      error.domain == Domain::download) {
    return std::nullopt;
  }
  if (error.domain == Domain::network) {
    if (error.code == e::kNetworkCancelled) return std::nullopt;
    return FailureReason::failed;
  }
  if (error.domain == Domain::io) {
    switch (error.code) {
      case e::kIoCancelled:
        return std::nullopt;
      case e::kIoHostUnreachable:
      case e::kIoNetworkUnreachable:
        return FailureReason::offline;
      case e::kIoConnectionRefused:
        return FailureReason::refused;
      case e::kIoConnectionClosed:
      case e::kIoNotConnected:
        return FailureReason::interrupted;
      case e::kIoTimedOut:
        return FailureReason::timed_out;
      default:
        return FailureReason::failed;
    }
  }
  if (error.domain == Domain::resolver) return FailureReason::name_not_resolved;
  if (error.domain == Domain::tls) {
    switch (error.code) {
      case e::kTlsBadCertificate:
        return FailureReason::certificate;
      // A connection reset or closed during the handshake is reported as a failed
      // handshake.
      case e::kTlsNotTls:
      case e::kTlsEof:
        return FailureReason::interrupted;
      default:
        return FailureReason::failed;
    }
  }
  // Whatever else ended the load, the program's page reads better than the web view's
  // error text.
  return FailureReason::failed;
}

std::string_view reason_key(FailureReason reason) {
  switch (reason) {
    case FailureReason::offline:
      return "offline";
    case FailureReason::name_not_resolved:
      return "name";
    case FailureReason::refused:
      return "refused";
    case FailureReason::interrupted:
      return "interrupted";
    case FailureReason::timed_out:
      return "timeout";
    case FailureReason::certificate:
      return "certificate";
    case FailureReason::failed:
      return "failed";
    case FailureReason::stopped:
      return "stopped";
  }
  return "failed";
}

std::string failure_page_url(FailureReason reason, std::string_view token) {
  std::string url(program_origin::kUrl);
  url.pop_back();  // the root's "/"
  url += kPagePath;
  url += "?reason=";
  url += reason_key(reason);
  url += "&token=";
  url += token;
  return url;
}

FailurePageRequest failure_page_request(const url::Url& url) {
  if (!program_origin::is_program_origin(url)) return FailurePageRequest::none;
  const std::string_view path = url.pathname_view();
  if (path == kPagePath) return FailurePageRequest::page;
  if (path == kTryAgainPath) return FailurePageRequest::try_again;
  return FailurePageRequest::none;
}

std::chrono::seconds retry_delay(unsigned failures, const RetrySchedule& schedule) {
  // 3, 6, 12, 24, 48, then 60 seconds. Doubling past the longest wait is no use, and
  // would overflow for a long one.
  std::chrono::seconds delay = schedule.first;
  for (unsigned doubled = 1; doubled < failures && delay < schedule.longest; ++doubled) delay *= 2;
  return std::min(delay, schedule.longest);
}

RetrySchedule dev_retry_schedule(const char* value) {
  if (value == nullptr) return {};
  const std::string_view text(value);
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
      seconds > 24 * 60 * 60) {
    return {};
  }
  return RetrySchedule::every(std::chrono::seconds(seconds));
}

bool ProcessEndRecovery::reload_after_end(Clock::time_point now) {
  if (last_reload_ && now - *last_reload_ < kCalmPeriod) return false;
  last_reload_ = now;
  return true;
}

}  // namespace corvane::shell
