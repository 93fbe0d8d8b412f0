// The system's web authentication session: a sign-in shown over an anchor window that
// reports one outcome, the callback URL the provider redirected to or an error.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::shell {

// The error code a session reports when the user (or cancel()) ended it.
inline constexpr long kWebAuthCancelledCode = 1;

struct WebAuthError {
  long code = 0;
  std::string description;
};

// What a session reports when it ends: the callback URL as the session saw it, or an
// error, or (in principle) neither.
struct WebAuthOutcome {
  std::optional<std::string> callback_url;
  std::optional<WebAuthError> error;
};

// Called on the main thread, at most once per session. It may destroy the session.
using WebAuthCompletion = std::function<void(WebAuthOutcome outcome)>;

class WebAuthSession {
 public:
  virtual ~WebAuthSession() = default;
  // Shows the sign-in; false when it could not be shown.
  virtual bool start() = 0;
  // Ends an open sign-in; the completion reports kWebAuthCancelledCode before this
  // returns. Destroying an open session closes it without a completion.
  virtual void cancel() = 0;
};

}  // namespace corvane::shell
