// The script bridge between a page and the program: the names that page-side scripts use
// to reach it, one call as a command's handler sees it, the command table, the argument
// reader, and the route a call takes (permission check, then the table).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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

// One command call from a page, as the bridge hands it to the command's handler. The
// arguments are the page's JSON value as the request was parsed, read where they are.
struct CommandCall {
  std::string command;                             // as the page sent it
  nlohmann::json args = nlohmann::json::object();  // the arguments ({} when the page gave none)
  bool bytes_payload = false;  // the page passed raw bytes (a typed array) instead of JSON
  Window* window = nullptr;    // the window whose page made the call
};

// A command's answer: the JSON value the page receives, or the rejection text.
using CommandAnswer = Result<nlohmann::json>;

// How a call is answered, once. A handler answers at once, or keeps its reply (copies
// share the one answer) and answers later, on the main thread, when its work is done
// without blocking (a helper program that has ended). Only the first answer reaches the
// page. A call whose every copy of its reply is dropped unanswered is answered with
// not_answered_text, so that no page waits for ever; a reply dropped off the main thread
// gives that answer on the main thread, or nothing when the loop is gone.
class CommandReply {
 public:
  // Where the answer goes: the page, through the window that received the call. Called at
  // most once, on the main thread.
  using Sink = std::function<void(CommandAnswer answer)>;

  CommandReply(std::string command, Sink sink);
  void operator()(CommandAnswer answer) const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

// The work behind one command name. It runs on the main thread and answers through
// `reply`, at once or later; `call` lasts only as long as the handler runs (keep what a
// later answer needs, never the window).
using CommandHandler = std::function<void(App& app, const CommandCall& call, CommandReply reply)>;

// The command table: every name a page may call (exactly, case-sensitively) and its
// handler. A name that is not in it is unknown to the bridge.
using CommandDispatcher = std::map<std::string, CommandHandler, std::less<>>;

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
std::string not_allowed_text(std::string_view command);   // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);     // "Command {} not found"
std::string not_answered_text(std::string_view command);  // "Command {} was not answered"

// --- routing --------------------------------------------------------------------------

// Where a call came from, as the native side found it itself.
struct CallSource {
  bool top_frame = false;     // only the top frame's document may call
  std::string page_url;       // the web view's current URI at the time of the call
  std::string webview_label;  // the calling web view (labelled like its window)
};

// Takes one page call to its answer: calls from any frame but the top one and calls the
// permission check refuses get the not-allowed text; a name the table holds runs its
// handler, which answers through `reply`; any other name gets the not-found text.
void route_call(App& app, const CommandPermission& permission, const CommandDispatcher& dispatcher,
                const CallSource& source, const CommandCall& call, CommandReply reply);

// The window module's commands, which act on the calling window: the table the shell
// starts from, and which the program's table holds as well.
CommandDispatcher window_commands();

}  // namespace corvane::shell
