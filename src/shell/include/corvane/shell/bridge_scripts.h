// The two scripts of the script bridge and the messages between them and the program.
//
// The page-side object (`window.__CORVANE_BRIDGE__`, the page's own script world, top
// frame only) turns each call into a request event on the top document; a relay script in
// an isolated script world of the top frame (which the page cannot run code in, and which
// no sub-frame has) hands the request to the program's message handler, which is
// registered in that world only, and sends the answer back as an answer event. A
// cross-origin frame sees neither the object nor the handler, and cannot reach the top
// document. The program reads the page URL itself when a request arrives. The scripts' text
// is in scripts/bridge_page.js and scripts/bridge_relay.js.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::shell {

inline constexpr std::string_view kBridgeWorld = "corvane-bridge";
inline constexpr std::string_view kBridgeHandler = "corvaneBridge";
inline constexpr std::string_view kBridgeRequestEvent = "__corvane_bridge_request";
inline constexpr std::string_view kBridgeAnswerEvent = "__corvane_bridge_answer";

// The page-side object, for the page's world at document start in the top frame.
std::string bridge_page_script();
// The relay, for the isolated world `kBridgeWorld` at document start in the top frame.
std::string bridge_relay_script();

// The relay posts the page object's request text unread, behind one mark of its own that
// says which frame it ran in: the request is parsed once, here, and the page cannot
// change the mark (its text only ever follows it).
inline constexpr char kBridgeTopFrameMark = 'T';
inline constexpr char kBridgeSubFrameMark = 'S';

// One request as the relay posts it: a frame mark, then {"id", "cmd", "args", "bytes"}.
struct BridgeRequest {
  std::string id;
  std::string command;
  std::string args_json;
  bool bytes_payload = false;
  bool top_frame = false;
  // Set when the request names its call but cannot be carried out as sent: the call is
  // answered with this text.
  std::string refusal;
};
// Fails only for a request that cannot be answered: no frame mark, not a JSON object, or
// no id.
Result<BridgeRequest> parse_bridge_request(std::string_view text);

// The answer the relay hands back to the page object: {"id", "ok", "value"|"error"}.
// `answer` holds a JSON value text on success or the rejection text.
std::string bridge_answer(std::string_view id, const Result<std::string>& answer);

}  // namespace corvane::shell
