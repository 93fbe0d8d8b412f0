// The page side of the script bridge and the messages between it and the program.
//
// The page-side object (`window.__CORVANE_BRIDGE__`, the page's own script world, top frame
// only) turns each call into a request text and hands it to a native function that the
// program's web-process module gave it alone (see bridge_module.h): the module posts the
// text to the program as a WebKit user message, saying itself which frame it installed the
// function in, and the program replies to that message once with the answer. No sub-frame
// gets the object or the function, and a cross-origin frame cannot reach the top frame's.
// The program reads the page URL itself when a request arrives. The object's text is in
// scripts/bridge_page.js.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"
#include "corvane/shell/bridge_module.h"

namespace corvane::shell {

// The page-side object's function expression, `(function (names, post) {...})`, and its
// names argument as JSON text: what the program hands its web-process module.
std::string_view bridge_page_function();
std::string bridge_page_names();

// One request as the page-side object sends it: {"cmd", "args", "bytes"}.
struct BridgeRequest {
  std::string command;
  std::string args_json;
  bool bytes_payload = false;
  // Set when the request cannot be carried out as sent: the call is answered with this.
  std::string refusal;
};
BridgeRequest parse_bridge_request(std::string_view text);

// The answer to one request: {"ok": true, "value"} or {"ok": false, "error"}. `answer`
// holds a JSON value text on success or the rejection text.
std::string bridge_answer(const Result<std::string>& answer);

}  // namespace corvane::shell
