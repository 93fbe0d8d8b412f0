// When the main window cannot show its page: which failed loads get the program's own
// page (served from the program origin) instead of the web view's error text, the reason
// it names, the address it is shown at, how long the window waits before it tries again,
// and what it does when the page's web process ends. The page's session acts on these
// decisions (page_session.h); nothing here needs a display.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/url/url.h"

namespace corvane::shell {

// Why the program's page is shown. Each has its own sentence on the page, picked by
// `reason_key`.
enum class FailureReason {
  offline,            // no route to the network or to the host
  name_not_resolved,  // the host name could not be looked up
  refused,            // nothing accepts connections at the service's address
  interrupted,        // the connection broke off before the page came
  timed_out,          // the service did not answer in time
  certificate,        // the service's certificate is not trusted (never bypassed)
  failed,             // any other failure of the load
  stopped,            // the page's web process ended twice within a minute
};

// The error domains the decision tells apart: GLib's I/O, resolver and TLS errors and the
// web view's network, policy, plugin and download errors. The GTK backend maps its error
// domains to these; every other domain is `other`.
enum class LoadErrorDomain { io, resolver, tls, network, policy, plugin, download, other };

// A failed load as the web view reports it: its error domain and the error's code in that
// domain.
struct LoadError {
  LoadErrorDomain domain = LoadErrorDomain::other;
  int code = 0;
};

// Error codes the decision depends on, as GLib and WebKitGTK number them (the GTK backend
// checks these against their headers at build time).
namespace load_errors {
inline constexpr int kIoCancelled = 19;
inline constexpr int kIoTimedOut = 24;
inline constexpr int kIoHostUnreachable = 37;
inline constexpr int kIoNetworkUnreachable = 38;
inline constexpr int kIoConnectionRefused = 39;
inline constexpr int kIoConnectionClosed = 44;
inline constexpr int kIoNotConnected = 45;
inline constexpr int kTlsBadCertificate = 2;
inline constexpr int kTlsNotTls = 3;
inline constexpr int kTlsEof = 6;
inline constexpr int kNetworkCancelled = 302;
inline constexpr int kPolicyFrameInterrupted = 102;  // a response that became a download
}  // namespace load_errors

// The reason to show the program's page for a failed load of the main frame, or nullopt
// when the window shows nothing and keeps what it has: a load cancelled by a newer one,
// a navigation that the navigation policy refused, a response that became a download.
std::optional<FailureReason> failure_reason(const LoadError& error);

// The reason's name on the page and in its address ("refused", "stopped", ...).
std::string_view reason_key(FailureReason reason);

// The program's page on the program origin for `reason`. `token` makes this one showing
// of the page an address nobody else can guess, so that only the shell's own load of it
// is let through without the navigation policy.
std::string failure_page_url(FailureReason reason, std::string_view token);

// What a navigation to an address of the program's page is.
enum class FailurePageRequest {
  none,       // not an address of the program's page
  page,       // the page itself (shown, reloaded, or reached through the history)
  try_again,  // its "Try again" button
};
FailurePageRequest failure_page_request(const url::Url& url);

// The automatic attempts' waits: the first, doubling up to the longest.
struct RetrySchedule {
  std::chrono::seconds first{3};
  std::chrono::seconds longest{60};

  // One wait for every attempt: a development build's tests ask for one (see
  // AppConfig::dev_retry_variable).
  static RetrySchedule every(std::chrono::seconds wait) { return {wait, wait}; }
};

// How long the window waits before its automatic attempt after `failures` failed ones in
// a row (the first after one failure): a few seconds, doubling up to a minute.
std::chrono::seconds retry_delay(unsigned failures, const RetrySchedule& schedule = {});

// The schedule of a build whose development variable holds `value` (nullptr: unset): one
// wait of that many seconds when it is a whole number from 1 to a day, the usual
// back-off otherwise.
RetrySchedule dev_retry_schedule(const char* value);

// When the page's web process ends, the window reloads the page at once, unless it did so
// less than a minute ago: then a reload would only end the same way, and the window
// shows the program's page instead.
class ProcessEndRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kCalmPeriod{60};

  // True: reload now (and this counts as the reload). False: show the program's page.
  bool reload_after_end(Clock::time_point now);
  // The page was loaded again on request ("Try again" after it stopped): an end within a
  // minute of this shows the program's page again.
  void reloaded(Clock::time_point now) { last_reload_ = now; }

 private:
  std::optional<Clock::time_point> last_reload_;
};

}  // namespace corvane::shell
