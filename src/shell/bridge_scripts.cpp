/*
 * Translates between the page's JSON text and the shell's bridge types, and supplies the page
 * function with the names it uses. A request that cannot be read comes back with its refusal text
 * set, not as an exception.
 */
#include "corvane/shell/bridge_scripts.h"

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/shell/script_files.h"

namespace corvane::shell {

using nlohmann::json;

std::string_view bridge_page_function() {
  return script_files::kBridgePage;
}

std::string bridge_page_names() {
  const json names = {{"object", kBridgeObject}, {"invoke", kBridgeInvokeFunction}};
  return names.dump();
}

BridgeRequest parse_bridge_request(std::string_view text) {
  BridgeRequest request;
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // gets the same refusal.
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) {
    request.refusal = "the bridge request is not a JSON object";
    return request;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    request.refusal = "the bridge request has no command";
    return request;
  }
  request.command = cmd->get<std::string>();
  auto args = message.find("args");
  if (args != message.end()) request.args = std::move(*args);
  auto bytes = message.find("bytes");
  // Anything but a literal true, such as 1 or "true", counts as no bytes payload.
  request.bytes_payload = bytes != message.end() && bytes->is_boolean() && bytes->get<bool>();
  return request;
}

std::string bridge_answer(CommandAnswer answer) {
  json out = json::object();
  if (answer) {
    out["ok"] = true;
    out["value"] = std::move(answer).value();
  } else {
    out["ok"] = false;
    out["error"] = answer.error().message;
  }
  return out.dump();
}

}  // namespace corvane::shell
