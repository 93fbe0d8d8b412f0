#include "corvane/main/commands.h"

#include <memory>
#include <utility>

#include "corvane/auth_session/auth_session.h"
#include "corvane/device_context/device_battery.h"
#include "corvane/text_excerpt.h"
#include "corvane/traffic_light/traffic_light.h"

namespace corvane::main {
namespace {

using corvane::make_error;
using corvane::shell::CommandCall;
using corvane::shell::Window;

// The calling window is the first argument of the commands that take one; it comes from
// the bridge, not from the page, and is named `window` only in this error.
corvane::Result<Window*> calling_window(const CommandCall& call) {
  if (call.window != nullptr) return call.window;
  return make_error("invalid args `window` for command `" + corvane::quoted_input(call.command) +
                    "`: command " + corvane::quoted_input(call.command) +
                    " missing required key window");
}

using corvane::shell::CommandAnswer;
using corvane::shell::CommandReply;

void device_battery(const CommandOperations& operations, const CommandReply& reply) {
  if (!operations.device_battery) {
    reply(make_error("Could not read battery status"));
    return;
  }
  operations.device_battery(reply);
}

CommandAnswer set_traffic_light_y(const CommandOperations& operations, const CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return window.error();
  auto y = corvane::shell::read_double_arg(call, "y");
  if (!y) return y.error();
  // An absent operation is not an error here: once the window and y have been read, the page gets
  // the same null answer as after a real move.
  if (operations.position_traffic_lights) operations.position_traffic_lights(**window, *y);
  return nlohmann::json(nullptr);
}

CommandAnswer start_auth_session(const CommandOperations& operations, corvane::shell::App& app,
                                 const CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return window.error();
  auto url = corvane::shell::read_string_arg(call, "url");
  if (!url) return url.error();
  // Tested after the arguments, so a call with a missing window or url gets that error even where
  // no session can be started.
  if (!operations.start_auth_session) {
    return make_error("the sign-in session is not available in this build");
  }
  const corvane::Status started = operations.start_auth_session(app, **window, *url);
  if (!started) return started.error();
  return nlohmann::json(nullptr);
}

}  // namespace

CommandOperations program_operations(std::string report_tool) {
  CommandOperations operations;
  operations.device_battery =
      [tool = std::move(report_tool)](std::function<void(corvane::Result<nlohmann::json>)> answer) {
        corvane::device_context::get_device_battery(
            tool, [answer = std::move(answer)](
                      corvane::Result<corvane::device_context::DeviceBattery> battery) {
              if (!battery) {
                answer(battery.error());
                return;
              }
              // The record is built with its fields in order; the page gets them sorted by
              // name, as every answer is written.
              answer(nlohmann::json(corvane::device_context::to_json(*battery)));
            });
      };
  operations.position_traffic_lights = [](Window& window, double y) {
    corvane::traffic_light::position_traffic_lights(window, y);
  };
  operations.start_auth_session = [](corvane::shell::App& app, Window& window,
                                     const std::string& url) {
    const corvane::auth_session::AuthSettings settings{
        app.context().config.navigation.supabase_project_host,
        corvane::auth_session::shell_session_factory()};
    return corvane::auth_session::start_auth_session(window, url, settings);
  };
  return operations;
}

corvane::shell::CommandDispatcher make_command_dispatcher(CommandOperations operations) {
  auto shared = std::make_shared<const CommandOperations>(std::move(operations));
  corvane::shell::CommandDispatcher table = corvane::shell::window_commands();
  table.emplace(kGetDeviceBatteryCommand,
                [shared](corvane::shell::App&, const CommandCall&, const CommandReply& reply) {
                  device_battery(*shared, reply);
                });
  table.emplace(kSetTrafficLightYCommand,
                [shared](corvane::shell::App&, const CommandCall& call, const CommandReply& reply) {
                  reply(set_traffic_light_y(*shared, call));
                });
  table.emplace(
      kStartAuthSessionCommand,
      [shared](corvane::shell::App& app, const CommandCall& call, const CommandReply& reply) {
        reply(start_auth_session(*shared, app, call));
      });
  return table;
}

}  // namespace corvane::main
