#include "corvane/shell/bridge_scripts.h"

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/shell/script_files.h"
#include "corvane/shell/script_text.h"

namespace corvane::shell {

using nlohmann::json;

std::string bridge_page_script() {
  const json names = {{"object", kBridgeObject},
                      {"invoke", kBridgeInvokeFunction},
                      {"request", kBridgeRequestEvent},
                      {"answer", kBridgeAnswerEvent}};
  return applied_script(script_files::kBridgePage, names.dump());
}

std::string bridge_relay_script() {
  const json names = {{"handler", kBridgeHandler},
                      {"request", kBridgeRequestEvent},
                      {"answer", kBridgeAnswerEvent},
                      {"topFrame", std::string(1, kBridgeTopFrameMark)},
                      {"subFrame", std::string(1, kBridgeSubFrameMark)}};
  return applied_script(script_files::kBridgeRelay, names.dump());
}

Result<BridgeRequest> parse_bridge_request(std::string_view text) {
  if (text.empty() ||
      (text.front() != kBridgeTopFrameMark && text.front() != kBridgeSubFrameMark)) {
    return make_error("the bridge request has no frame mark");
  }
  json message = json::parse(text.substr(1), nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return make_error("the bridge request is not a JSON object");
  auto id = message.find("id");
  if (id == message.end() || !id->is_string()) return make_error("the bridge request has no id");
  BridgeRequest request;
  request.id = id->get<std::string>();
  request.top_frame = text.front() == kBridgeTopFrameMark;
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

std::string bridge_answer(std::string_view id, const Result<std::string>& answer) {
  json out = json::object();
  out["id"] = std::string(id);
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
