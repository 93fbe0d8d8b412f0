// What the program and its web-process module agree on. The module (built from
// src/shell/gtk/web_process, loaded by WebKit into each web process of the program's web
// context) gives the top frame's page the bridge's native function; it includes this
// header alone, so nothing here needs more than the standard library.
#pragma once

#include <string_view>

namespace corvane::shell {

// Where the module is: <bundle>/Contents/Resources/<folder>/<file>. WebKit loads every
// module of the folder, so it holds this one alone.
inline constexpr std::string_view kBridgeModuleFolder = "web-process";
inline constexpr std::string_view kBridgeModuleFile = "libcorvane-bridge.so";

// The web views that carry the bridge register the message handler `kBridgeHandler` in the
// isolated script world `kBridgeWorld`; the module gives the bridge only to pages whose
// views have it. No script ever runs in that world: the page cannot see or post to it.
inline constexpr std::string_view kBridgeWorld = "corvane-bridge";
inline constexpr std::string_view kBridgeHandler = "corvaneBridge";

// The user message of one call, from the module to the view: parameters "(bs)", whether
// the module installed the calling function in the top frame, and the page's request text
// unread. The view replies once with a message of the same name whose parameter is the
// answer text ("s").
inline constexpr std::string_view kBridgeMessage = "corvane-bridge-call";
inline constexpr std::string_view kBridgeRequestType = "(bs)";
inline constexpr std::string_view kBridgeAnswerType = "s";

// The module's initialization data, set by the program on its web context: "(ss)", the
// page-side object's function expression `(function (names, post) {...})` and its names
// argument as JSON text. The module calls the function in the top frame's page world
// before any script of the page runs.
inline constexpr std::string_view kBridgeModuleDataType = "(ss)";

}  // namespace corvane::shell
