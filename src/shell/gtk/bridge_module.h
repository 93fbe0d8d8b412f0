// What the program and its web-process module agree on: the module's place, the names
// WebKit knows the bridge by, and the GVariant formats of their messages, each written
// here once. The module (built from web_process/, loaded by WebKit into each web process
// of the program's web context) gives the top frame's page the bridge's native function
// and runs the program's scripts there; it includes this header alone, so nothing here
// needs more than the standard library.
#pragma once

#include <string_view>

namespace corvane::shell::gtk {

// Where the module is: <bundle>/Contents/Resources/<folder>/<file>. WebKit loads every
// module of the folder, so it holds this one alone.
inline constexpr std::string_view kBridgeModuleFolder = "web-process";
inline constexpr std::string_view kBridgeModuleFile = "libcorvane-bridge.so";

// The web views that carry the bridge register the message handler `kBridgeHandler` in the
// isolated script world `kBridgeWorld`; the module gives the bridge only to pages whose
// views have it. No script ever runs in that world: the page cannot see or post to it.
inline constexpr std::string_view kBridgeWorld = "corvane-bridge";
inline constexpr std::string_view kBridgeHandler = "corvaneBridge";

// The user message of one call, from the module to the view: whether the module installed
// the calling function in the top frame, and the page's request text unread. The view
// replies once with a message of the same name whose parameter is the answer text.
// Each GVariant has its type (to make and check it) and the format that reads it with
// the strings borrowed from the variant.
inline constexpr char kBridgeMessage[] = "corvane-bridge-call";
inline constexpr char kBridgeRequestType[] = "(bs)";
inline constexpr char kBridgeRequestRead[] = "(b&s)";
inline constexpr char kBridgeAnswerType[] = "s";

// The user message that runs one of the program's scripts in the top frame's page world,
// from the view to the module; its parameter is the script's text. Nothing answers it: a
// failure of the script is dropped. Run there rather than through the web view's own
// evaluation, which readies JavaScriptCore in the program's process to hand back a result
// that nothing reads (about 6 MiB).
inline constexpr char kRunScriptMessage[] = "corvane-run-script";
inline constexpr char kRunScriptType[] = "s";

// The user message that tells the view of one click of the user's (or key that activated
// a link) in its page, from the module, before the click's own effect: its parameter
// says whether it landed in the top frame. Nothing answers it.
inline constexpr char kClickMessage[] = "corvane-click";
inline constexpr char kClickType[] = "b";

// The module's initialization data, set by the program on its web context: the page-side
// object's function expression `(function (names, post) {...})` and its names argument as
// JSON text. The module calls the function in the top frame's page world before any
// script of the page runs.
inline constexpr char kBridgeModuleDataType[] = "(ss)";
inline constexpr char kBridgeModuleDataRead[] = "(&s&s)";

}  // namespace corvane::shell::gtk
