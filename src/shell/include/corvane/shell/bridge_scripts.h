// The page side of the script bridge and the messages between it and the program.
//
// The page-side object (`window.__CORVANE_BRIDGE__`, the page's own script world, top frame
// only) turns each call into a request text and hands it to a native function that the
// program's web-process module gave it alone (see src/shell/gtk/bridge_module.h): the module posts
// the text to the program as a WebKit user message, saying itself which frame it installed the
// function in, and the program replies to that message once with the answer. No sub-frame
// gets the object or the function, and a cross-origin frame cannot reach the top frame's.
// The program reads the page URL itself when a request arrives. The object's text is in
// scripts/bridge_page.js.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "corvane/shell/bridge.h"

namespace corvane::shell {

// The page-side object's function expression, `(function (names, post) {...})`, and its
// names argument as JSON text: what the program hands its web-process module.
std::string_view bridge_page_function();
std::string bridge_page_names();

// One request as the page-side object sends it: {"cmd", "args", "bytes"}. This is the
// only place the request text is read; the call carries its parsed arguments on.
struct BridgeRequest {
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // {} when the page gave none
  bool bytes_payload = false;
  // Set when the request cannot be carried out as sent: the call is answered with this.
  std::string refusal;
};
BridgeRequest parse_bridge_request(std::string_view text);

// The answer to one request as the page receives it, the one text written for the call:
// {"ok": true, "value"} or {"ok": false, "error"}.
std::string bridge_answer(CommandAnswer answer);

}  // namespace corvane::shell
