// The script bridge between a page and the program: the names that page-side scripts use
// to reach it, one call as the program's command dispatcher sees it, the argument reader,
// and the route a call takes (permission check, window module, dispatcher).
#pragma once

#include <functional>
#include <optional>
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
// that starts resizing it, as the page names them. Arguments: { label, direction? }.
// `label` (optional) must name the calling window: a page moves only its own window.
// `direction` (resize only, optional, default "south-east") is one of "north",
// "north-east", "east", "south-east", "south", "south-west", "west", "north-west".
inline constexpr std::string_view kStartDraggingCommand = "plugin:window|start_dragging";
inline constexpr std::string_view kStartResizeDraggingCommand =
    "plugin:window|start_resize_dragging";

// One command call from a page, as the bridge hands it to the dispatcher.
struct CommandCall {
  std::string command;         // as the page sent it
  std::string args_json;       // the arguments, JSON text ("{}" when the page gave none)
  bool bytes_payload = false;  // the page passed raw bytes (a typed array) instead of JSON
  Window* window = nullptr;    // the window whose page made the call
  // Answers the call: a JSON value text on success, or the rejection text.
  std::function<void(Result<std::string>)> respond;
};

// Returns true when it handled (and answered) the call; false lets the bridge reject it
// as unknown.
using CommandDispatcher = std::function<bool(App& app, CommandCall& call)>;

// The permission check the bridge runs before anything else: the command as the page sent
// it, the calling window's and web view's labels, and the page's URL as the web view
// reports it at the time of the call (never as the page states it). True lets the call go
// on. The shell's default refuses everything.
using CommandPermission =
    std::function<bool(std::string_view command, std::string_view window_label,
                       std::string_view webview_label, std::string_view page_url)>;

// --- argument reader ------------------------------------------------------------------
// Errors are the full rejection text:
//   "invalid args `<key>` for command `<command>`: <description>"
Result<double> read_double_arg(const CommandCall& call, std::string_view key);
Result<std::string> read_string_arg(const CommandCall& call, std::string_view key);
// An optional string argument: nullopt when the key is absent (or the arguments are not an
// object); an error for bytes payloads and values that are not strings (null included).
Result<std::optional<std::string>> read_optional_string_arg(const CommandCall& call,
                                                            std::string_view key);

// The rejection texts of the bridge.
std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

// --- routing --------------------------------------------------------------------------

// Where a call came from, as the native side found it itself.
struct CallSource {
  bool top_frame = false;     // only the top frame's document may call
  std::string page_url;       // the web view's current URI at the time of the call
  std::string webview_label;  // the calling web view (labelled like its window)
};

// Runs one page call to its answer: calls from any frame but the top one and calls the
// permission check refuses get the not-allowed text; the window module's commands run on
// the calling window; everything else goes to the dispatcher, and what it does not handle
// gets the not-found text. Every call is answered exactly once.
void route_call(App& app, const CommandPermission& permission, const CommandDispatcher& dispatcher,
                const CallSource& source, CommandCall& call);

// The window module's commands on the calling window. Returns false for other commands.
bool run_window_module_command(CommandCall& call);

}  // namespace corvane::shell
