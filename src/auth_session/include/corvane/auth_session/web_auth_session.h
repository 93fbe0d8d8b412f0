// The system session the sign-in module drives, reached through a factory so that unit
// tests can stand in for the window shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvane/result.h"
#include "corvane/shell/web_auth_session.h"
#include "corvane/shell/window.h"

namespace corvane::auth_session {

using shell::WebAuthSession;
using SessionError = shell::WebAuthError;
using SessionOutcome = shell::WebAuthOutcome;
using SessionCompletion = shell::WebAuthCompletion;
inline constexpr long kCancelledErrorCode = shell::kWebAuthCancelledCode;

// Makes a session for `url` that completes when a navigation reaches `callback_scheme`,
// presented over `anchor`. Fails with a description when the anchor's native window
// cannot be reached.
using SessionFactory = std::function<Result<std::unique_ptr<WebAuthSession>>(
    shell::Window& anchor, const std::string& url, const std::string& callback_scheme,
    SessionCompletion completion)>;

// The window shell's own sessions: Window::make_web_auth_session.
SessionFactory shell_session_factory();

}  // namespace corvane::auth_session
