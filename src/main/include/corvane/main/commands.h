// The program's command dispatcher: the three commands a page may call by name
// (get_device_battery, set_traffic_light_y, start_auth_session), their arguments read in
// order, and their answers. Everything runs on the main thread, to completion, before the
// call is answered.
#pragma once

#include <functional>
#include <string>

#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

inline constexpr std::string_view kGetDeviceBatteryCommand = "get_device_battery";
inline constexpr std::string_view kSetTrafficLightYCommand = "set_traffic_light_y";
inline constexpr std::string_view kStartAuthSessionCommand = "start_auth_session";

// The work behind the commands, so that tests can stand in for it.
struct CommandOperations {
  // The battery record as JSON text, or the battery error text.
  std::function<corvane::Result<std::string>()> device_battery;
  std::function<void(corvane::shell::Window& window, double y)> position_traffic_lights;
  // The application gives the settings the sign-in URL is checked against.
  std::function<corvane::Status(corvane::shell::App& app, corvane::shell::Window& window,
                                const std::string& url)>
      start_auth_session;
};

// Handles the call when it names one of the three commands (exactly, case-sensitively)
// and answers it; returns false for any other name, which the bridge rejects as unknown.
bool dispatch_command(const CommandOperations& operations, corvane::shell::App& app,
                      corvane::shell::CommandCall& call);

// The operations of the program: the battery report helper at `report_tool` (an absolute
// path), the traffic-light layout, and the web sign-in session.
CommandOperations program_operations(std::string report_tool);

// The dispatcher start-up installs: dispatch_command over `operations`.
corvane::shell::CommandDispatcher make_command_dispatcher(CommandOperations operations);

}  // namespace corvane::main
