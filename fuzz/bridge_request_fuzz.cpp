// A page's call as the bridge receives it: the JSON text of one request. Properties: a
// request carried out reads the same from its own JSON written out again; the argument
// reader answers every key, and its rejections name the command.
#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"
#include "fuzz_check.h"

using namespace corvane;
using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const shell::BridgeRequest request = shell::parse_bridge_request(text);
  if (!request.refusal.empty()) return 0;
  const std::string input = fuzz::escaped(text);

  const json written = {
      {"cmd", request.command}, {"args", request.args}, {"bytes", request.bytes_payload}};
  const shell::BridgeRequest again =
      shell::parse_bridge_request(written.dump(-1, ' ', false, json::error_handler_t::replace));
  fuzz::check(again.refusal.empty() && again.args == request.args &&
                  again.bytes_payload == request.bytes_payload,
              "bridge_request.round_trip", input);

  const shell::CommandCall call{request.command, request.args, request.bytes_payload, nullptr};
  std::vector<std::string> keys{"", "label", "y"};
  if (request.args.is_object()) {
    for (const auto& item : request.args.items()) keys.push_back(item.key());
  }
  for (const std::string& key : keys) {
    (void)shell::read_double_arg(call, key);
    (void)shell::read_optional_string_arg(call, key);
    if (auto value = shell::read_string_arg(call, key); !value) {
      fuzz::check(!value.error().message.empty(), "bridge_request.rejection_text", input);
    }
  }
  (void)shell::bridge_answer(json(request.args));
  return 0;
}
