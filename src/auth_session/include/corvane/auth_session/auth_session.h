// Sign-in for the page: `start_auth_session` checks the provider's authorize URL and
// starts the system session over the calling window; its outcome reaches the page as the
// DOM event "corvane-auth-session".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "corvane/auth_session/web_auth_session.h"
#include "corvane/result.h"
#include "corvane/shell/window.h"

namespace corvane::auth_session {

inline constexpr const char* kCallbackScheme = "corvane";
inline constexpr const char* kAuthorizePath = "/auth/v1/authorize";

struct AuthSettings {
  // The one host whose authorize endpoint is trusted, compared as a whole.
  std::string supabase_project_host;
  SessionFactory make_session;
};

// The URL checks, in order; the first failure is the page's rejection text.
Status validate_auth_url(const std::string& text, const std::string& supabase_project_host);

// Checks `url` and hands the start to the main thread (at once when already there). The
// window must outlive the sign-in; the shell drops the outcome of a session whose anchor
// window is gone.
Status start_auth_session(shell::Window& window, const std::string& url,
                          const AuthSettings& settings);

// Starts the session on the main thread; failures reach the page as the result event.
void start_on_main_thread(shell::Window& window, const std::string& url,
                          const SessionFactory& make_session);

// Turns a session's outcome into the event's detail: {"url"}, {"cancelled"} or {"error"}.
nlohmann::json outcome_detail(const SessionOutcome& outcome);

// Empties the one-slot record of the open sign-in (main thread only).
void finish_active_session();
// True while a sign-in is open (main thread only).
bool has_active_session();

// The script that dispatches the result event with `detail` on the page's window.
std::string result_script(const nlohmann::json& detail);
// Evaluates result_script in the window's web view; fire and forget.
void dispatch_result(shell::Window& window, const nlohmann::json& detail);

}  // namespace corvane::auth_session
