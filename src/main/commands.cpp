#include "corvane/main/commands.h"

#include <utility>

#include "corvane/auth_session/auth_session.h"
#include "corvane/device_context/device_battery.h"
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
  return make_error("invalid args `window` for command `" + call.command + "`: command " +
                    call.command + " missing required key window");
}

void reject(CommandCall& call, corvane::Error error) {
  call.respond(std::move(error));
}

}  // namespace

bool dispatch_command(const CommandOperations& operations, corvane::shell::App& app,
                      CommandCall& call) {
  if (call.command == kGetDeviceBatteryCommand) {
    if (!operations.device_battery) {
      reject(call, make_error("Could not read battery status"));
      return true;
    }
    call.respond(operations.device_battery());
    return true;
  }
  if (call.command == kSetTrafficLightYCommand) {
    auto window = calling_window(call);
    if (!window) return reject(call, window.error()), true;
    auto y = corvane::shell::read_double_arg(call, "y");
    if (!y) return reject(call, y.error()), true;
    if (operations.position_traffic_lights) operations.position_traffic_lights(**window, *y);
    call.respond(std::string("null"));
    return true;
  }
  if (call.command == kStartAuthSessionCommand) {
    auto window = calling_window(call);
    if (!window) return reject(call, window.error()), true;
    auto url = corvane::shell::read_string_arg(call, "url");
    if (!url) return reject(call, url.error()), true;
    if (!operations.start_auth_session) {
      reject(call, make_error("the sign-in session is not available in this build"));
      return true;
    }
    const corvane::Status started = operations.start_auth_session(app, **window, *url);
    if (!started) return reject(call, started.error()), true;
    call.respond(std::string("null"));
    return true;
  }
  return false;
}

CommandOperations program_operations(std::string report_tool) {
  CommandOperations operations;
  operations.device_battery = [tool = std::move(report_tool)]() -> corvane::Result<std::string> {
    auto battery = corvane::device_context::get_device_battery(tool);
    if (!battery) return battery.error();
    return corvane::device_context::to_json(*battery).dump();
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
  return [operations = std::move(operations)](corvane::shell::App& app, CommandCall& call) {
    return dispatch_command(operations, app, call);
  };
}

}  // namespace corvane::main
