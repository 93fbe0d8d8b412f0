#include <string>

#include "corvane/auth_session/auth_session.h"
#include "corvane/auth_session/script_files.h"
#include "corvane/shell/script_text.h"

namespace corvane::auth_session {

std::string result_script(const nlohmann::json& detail) {
  // dump() throws on invalid UTF-8 in a string; such a detail is not sent at all.
  std::string detail_json;
  try {
    detail_json = detail.dump();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  const std::string event_name = nlohmann::json("corvane-auth-session").dump();
  return shell::filled_script(script_files::kResultEvent, {event_name, detail_json});
}

void dispatch_result(shell::Window& window, const nlohmann::json& detail) {
  const std::string script = result_script(detail);
  if (script.empty()) return;
  window.evaluate_script(script);
}

nlohmann::json outcome_detail(const SessionOutcome& outcome) {
  if (outcome.callback_url) {
    if (outcome.callback_url->empty()) {
      return {{"error", "Authentication returned an invalid callback URL."}};
    }
    return {{"url", *outcome.callback_url}};
  }
  if (!outcome.error) return {{"error", "Authentication ended without a callback."}};
  // Any error with the cancellation code counts, whatever reported it.
  if (outcome.error->code == kCancelledErrorCode) return {{"cancelled", true}};
  return {{"error", outcome.error->description}};
}

}  // namespace corvane::auth_session
