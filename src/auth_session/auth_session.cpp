#include "corvane/auth_session/auth_session.h"

#include <memory>
#include <optional>
#include <utility>

#include "corvane/https_endpoint.h"
#include "corvane/main_thread.h"
#include "corvane/url/url.h"

namespace corvane::auth_session {
namespace {

// The sign-in that is open. Lives on the main thread only, so it needs no lock.
struct ActiveSession {
  std::unique_ptr<WebAuthSession> session;
};

std::optional<ActiveSession>& active_session() {
  static std::optional<ActiveSession> slot;
  return slot;
}

void fail(shell::Window& window, const std::string& message) {
  dispatch_result(window, {{"error", message}});
}

}  // namespace

Status validate_auth_url(const std::string& text, const std::string& supabase_project_host) {
  auto url = url::parse(text);
  if (!url) return make_error("Invalid authentication URL.");
  // The scheme comes first, so an http URL with credentials gets this message.
  if (!is_https(url->scheme())) return make_error("Authentication must use HTTPS.");
  if (url->has_credentials()) {
    return make_error("Authentication URL must not contain credentials.");
  }
  if (!url->has_host() || url->hostname() != supabase_project_host) {
    return make_error("Untrusted authentication URL.");
  }
  if (url->pathname() != kAuthorizePath) return make_error("Untrusted authentication URL.");
  return {};
}

Status start_auth_session(shell::Window& window, const std::string& url,
                          const AuthSettings& settings) {
  if (auto valid = validate_auth_url(url, settings.supabase_project_host); !valid) return valid;
  // The text goes on as the caller wrote it: query and fragment reach the session as given.
  Status posted =
      main_thread::run_or_post([window = &window, url, make_session = settings.make_session] {
        start_on_main_thread(*window, url, make_session);
      });
  if (!posted) return make_error("Could not schedule authentication: " + posted.error().message);
  return {};
}

void start_on_main_thread(shell::Window& window, const std::string& url,
                          const SessionFactory& make_session) {
  if (!main_thread::is_main()) return fail(window, "Authentication must start on the main thread.");
  if (!url::parse(url)) return fail(window, "Invalid authentication URL.");
  if (!make_session) return fail(window, "macOS could not start the authentication session.");

  SessionCompletion completion = [window = &window](SessionOutcome outcome) {
    const nlohmann::json detail = outcome_detail(outcome);
    // Whatever the slot holds is released: the outcome ends the sign-in the page asked for.
    finish_active_session();
    dispatch_result(*window, detail);
  };
  auto session = make_session(window, url, kCallbackScheme, std::move(completion));
  if (!session) {
    return fail(window, "Could not access the Corvane window: " + session.error().message);
  }

  // At most one sign-in is open: a new start supersedes the old one. The old one is taken
  // out of the slot before it is cancelled, so its completion finds the slot free.
  std::optional<ActiveSession> previous = std::exchange(active_session(), std::nullopt);
  if (previous) {
    previous->session->cancel();
    previous.reset();
  }

  std::unique_ptr<WebAuthSession> started = std::move(*session);
  if (!started->start()) {
    return fail(window, "macOS could not start the authentication session.");
  }
  active_session() = ActiveSession{std::move(started)};
}

void finish_active_session() {
  main_thread::assert_main("finish_active_session");
  // Moved out first: releasing a session may run code that looks at the slot.
  std::optional<ActiveSession> finished = std::exchange(active_session(), std::nullopt);
}

bool has_active_session() {
  return active_session().has_value();
}

SessionFactory shell_session_factory() {
  return [](shell::Window& anchor, const std::string& url, const std::string& callback_scheme,
            SessionCompletion completion) {
    return anchor.make_web_auth_session(url, callback_scheme, std::move(completion));
  };
}

}  // namespace corvane::auth_session
