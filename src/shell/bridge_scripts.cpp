#include "corvane/shell/bridge_scripts.h"

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"

namespace corvane::shell {
namespace {

using nlohmann::json;

std::string quoted(std::string_view text) {
  return json(std::string(text)).dump();
}

}  // namespace

std::string bridge_page_script() {
  // Answers are matched to calls by a fresh id; an answer event the page forges can only
  // settle (or miss) the page's own promises. Typed arrays and ArrayBuffers are sent as a
  // bytes payload: the command's argument reader then refuses them.
  return "(function () {\n"
         "  'use strict';\n"
         "  if (window.top !== window) return;\n"
         "  if (Object.prototype.hasOwnProperty.call(window, " +
         quoted(kBridgeObject) +
         ")) return;\n"
         "  var REQUEST = " +
         quoted(kBridgeRequestEvent) + ", ANSWER = " + quoted(kBridgeAnswerEvent) +
         ";\n"
         "  var pending = new Map();\n"
         "  var prefix = Math.random().toString(36).slice(2) + Date.now().toString(36);\n"
         "  var counter = 0;\n"
         "  document.addEventListener(ANSWER, function (event) {\n"
         "    var answer;\n"
         "    try { answer = JSON.parse(event.detail); } catch (e) { return; }\n"
         "    if (!answer || typeof answer.id !== 'string') return;\n"
         "    var entry = pending.get(answer.id);\n"
         "    if (!entry) return;\n"
         "    pending.delete(answer.id);\n"
         "    if (answer.ok === true) entry.resolve(answer.value);\n"
         "    else entry.reject(String(answer.error));\n"
         "  });\n"
         "  function isBytes(value) {\n"
         "    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);\n"
         "  }\n"
         "  function invoke(cmd, args) {\n"
         "    return new Promise(function (resolve, reject) {\n"
         "      counter += 1;\n"
         "      var id = prefix + ':' + counter;\n"
         "      var message = { id: id, cmd: String(cmd), bytes: false, args: {} };\n"
         "      if (isBytes(args)) message.bytes = true;\n"
         "      else if (args !== undefined) message.args = args;\n"
         "      var text;\n"
         "      try { text = JSON.stringify(message); } catch (e) { reject(String(e)); return; }\n"
         "      pending.set(id, { resolve: resolve, reject: reject });\n"
         "      document.dispatchEvent(new CustomEvent(REQUEST, { detail: text }));\n"
         "    });\n"
         "  }\n"
         "  Object.defineProperty(window, " +
         quoted(kBridgeObject) +
         ", {\n"
         "    value: Object.freeze({ " +
         std::string(kBridgeInvokeFunction) +
         ": invoke }),\n"
         "    enumerable: false, configurable: false, writable: false\n"
         "  });\n"
         "})();\n";
}

std::string bridge_relay_script() {
  // Runs in the isolated world: the page can neither see nor replace anything used here.
  // `top` is computed in this world, where the page cannot redefine window.top.
  return "(function () {\n"
         "  'use strict';\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var handler = handlers && handlers[" +
         quoted(kBridgeHandler) +
         "];\n"
         "  if (!handler) return;\n"
         "  var REQUEST = " +
         quoted(kBridgeRequestEvent) + ", ANSWER = " + quoted(kBridgeAnswerEvent) +
         ";\n"
         "  var top = window.top === window;\n"
         "  function answer(text) {\n"
         "    document.dispatchEvent(new CustomEvent(ANSWER, { detail: text }));\n"
         "  }\n"
         "  document.addEventListener(REQUEST, function (event) {\n"
         "    var text = event.detail;\n"
         "    if (typeof text !== 'string') return;\n"
         "    var request;\n"
         "    try { request = JSON.parse(text); } catch (e) { return; }\n"
         "    if (!request || typeof request.id !== 'string') return;\n"
         "    var id = request.id;\n"
         "    var message = JSON.stringify({ id: id, cmd: String(request.cmd),\n"
         "                                   args: request.args, bytes: request.bytes === true,\n"
         "                                   top: top });\n"
         "    handler.postMessage(message).then(function (reply) {\n"
         "      answer(String(reply));\n"
         "    }, function (error) {\n"
         "      answer(JSON.stringify({ id: id, ok: false,\n"
         "                              error: String(error && error.message || error) }));\n"
         "    });\n"
         "  });\n"
         "})();\n";
}

Result<BridgeRequest> parse_bridge_request(std::string_view text) {
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return make_error("the bridge request is not a JSON object");
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_string() || cmd == message.end() || !cmd->is_string()) {
    return make_error("the bridge request has no id or command");
  }
  BridgeRequest request;
  request.id = id->get<std::string>();
  request.command = cmd->get<std::string>();
  auto args = message.find("args");
  request.args_json = args != message.end() ? args->dump() : std::string("{}");
  auto bytes = message.find("bytes");
  request.bytes_payload = bytes != message.end() && bytes->is_boolean() && bytes->get<bool>();
  auto top = message.find("top");
  request.top_frame = top != message.end() && top->is_boolean() && top->get<bool>();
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
