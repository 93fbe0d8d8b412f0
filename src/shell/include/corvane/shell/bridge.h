// The script bridge between a page and the program: the names that page-side scripts use
// to reach it, and the slot for the program's command dispatcher.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::shell {

class App;
class Window;

// The page-side object of the bridge (`window.<name>`) and its call function.
inline constexpr std::string_view kBridgeObject = "__CORVANE_BRIDGE__";
inline constexpr std::string_view kBridgeInvokeFunction = "invoke";
// The window module's command that starts moving a window with the mouse, and the one
// that starts resizing it, as the page names them.
inline constexpr std::string_view kStartDraggingCommand = "plugin:window|start_dragging";
inline constexpr std::string_view kStartResizeDraggingCommand =
    "plugin:window|start_resize_dragging";

// One command call from a page, as the bridge hands it to the dispatcher.
struct CommandCall {
  std::string command;       // as the page sent it
  std::string args_json;     // the arguments object, JSON text
  Window* window = nullptr;  // the window whose page made the call
  // Answers the call: a JSON value text on success, or the rejection text.
  std::function<void(Result<std::string>)> respond;
};

// Returns true when it handled (and answered) the call; false lets the bridge reject it
// as unknown.
using CommandDispatcher = std::function<bool(App& app, CommandCall& call)>;

}  // namespace corvane::shell
