// The route of one page call: permission check first, then the command table; and the
// window module's commands. Written against the shell's interface only, so it is tested
// with fakes of the window.
#include <array>
#include <utility>

#include "corvane/shell/bridge.h"
#include "corvane/shell/window.h"
#include "corvane/text_excerpt.h"

namespace corvane::shell {
namespace {

struct DirectionName {
  std::string_view name;
  ResizeDirection direction;
};

constexpr std::array<DirectionName, 8> kDirections{{
    {"north", ResizeDirection::north},
    {"north-east", ResizeDirection::north_east},
    {"east", ResizeDirection::east},
    {"south-east", ResizeDirection::south_east},
    {"south", ResizeDirection::south},
    {"south-west", ResizeDirection::south_west},
    {"west", ResizeDirection::west},
    {"north-west", ResizeDirection::north_west},
}};

// The window a window-module call acts on: always the calling one. A label naming any
// other window is refused, so a page cannot move or resize windows it does not live in.
Result<Window*> target_window(const CommandCall& call) {
  auto label = read_optional_string_arg(call, "label");
  if (!label) return label.error();
  if (call.window == nullptr) return make_error("window not found");
  if (label->has_value() && **label != call.window->label()) {
    return make_error("window not found: `" + quoted_input(**label) +
                      "` is not the calling window");
  }
  return call.window;
}

// What a window action's outcome tells the page: null, or why it could not be done.
CommandAnswer answer(const Status& status) {
  if (!status) return status.error();
  return nlohmann::json(nullptr);
}

CommandAnswer start_dragging(App&, const CommandCall& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  return answer((*window)->start_dragging());
}

CommandAnswer start_resize_dragging(App&, const CommandCall& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  auto name = read_optional_string_arg(call, "direction");
  if (!name) return name.error();
  ResizeDirection direction = ResizeDirection::south_east;
  if (name->has_value()) {
    bool known = false;
    for (const DirectionName& entry : kDirections) {
      if (entry.name == **name) {
        direction = entry.direction;
        known = true;
      }
    }
    if (!known) {
      return make_error("invalid args `direction` for command `" + quoted_input(call.command) +
                        "`: unknown resize direction " + quoted_input(**name));
    }
  }
  return answer((*window)->start_resize_dragging(direction));
}

// The window module's commands act at once and answer at once.
CommandHandler answered_at_once(CommandAnswer (*command)(App&, const CommandCall&)) {
  return [command](App& app, const CommandCall& call, const CommandReply& reply) {
    reply(command(app, call));
  };
}

}  // namespace

CommandDispatcher window_commands() {
  CommandDispatcher table;
  table.emplace(kStartDraggingCommand, answered_at_once(start_dragging));
  table.emplace(kStartResizeDraggingCommand, answered_at_once(start_resize_dragging));
  return table;
}

void route_call(App& app, const CommandPermission& permission, const CommandDispatcher& dispatcher,
                const CallSource& source, const CommandCall& call, CommandReply reply) {
  const std::string window_label = call.window != nullptr ? call.window->label() : std::string();
  // A sub-frame is never judged by the top document's URL: it may not call at all.
  const bool allowed =
      source.top_frame && call.window != nullptr && permission &&
      permission(call.command, window_label, source.webview_label, source.page_url);
  if (!allowed) {
    reply(make_error(not_allowed_text(call.command)));
    return;
  }
  auto command = dispatcher.find(call.command);
  if (command == dispatcher.end() || !command->second) {
    reply(make_error(not_found_text(call.command)));
    return;
  }
  command->second(app, call, std::move(reply));
}

}  // namespace corvane::shell
