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
  request.args_json = args != message.end() ? args->dump() : std::string("{}");
  auto bytes = message.find("bytes");
  request.bytes_payload = bytes != message.end() && bytes->is_boolean() && bytes->get<bool>();
  return request;
}

std::string bridge_answer(const Result<std::string>& answer) {
  json out = json::object();
  if (answer) {
    json value = json::parse(*answer, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      out["ok"] = false;
      out["error"] = "the command answered with text that is not JSON";
    } else {
      out["ok"] = true;
      out["value"] = std::move(value);
    }
  } else {
    out["ok"] = false;
    out["error"] = answer.error().message;
  }
  return out.dump();
}

}  // namespace corvane::shell
