// The program's command table: the window module's commands and the three the program
// adds (get_device_battery, set_traffic_light_y, start_auth_session), their arguments read
// in order, and their answers. Everything runs on the main thread; the battery is answered
// once its report helper has ended, the others at once.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

inline constexpr std::string_view kGetDeviceBatteryCommand = "get_device_battery";
inline constexpr std::string_view kSetTrafficLightYCommand = "set_traffic_light_y";
inline constexpr std::string_view kStartAuthSessionCommand = "start_auth_session";

// The work behind the commands, so that tests can stand in for it.
struct CommandOperations {
  // Starts reading the battery and returns; the callback gets, later on the main thread,
  // the battery record as JSON, or the battery error text.
  std::function<void(std::function<void(corvane::Result<nlohmann::json>)> answer)> device_battery;
  std::function<void(corvane::shell::Window& window, double y)> position_traffic_lights;
  // The application gives the settings the sign-in URL is checked against.
  std::function<corvane::Status(corvane::shell::App& app, corvane::shell::Window& window,
                                const std::string& url)>
      start_auth_session;
};

// The operations of the program: the battery report helper at `report_tool` (an absolute
// path), the traffic-light layout, and the web sign-in session.
CommandOperations program_operations(std::string report_tool);

// The one table start-up installs: the window module's commands and the program's three
// over `operations`. Any other name is not in it, and the bridge rejects it as unknown.
corvane::shell::CommandDispatcher make_command_dispatcher(CommandOperations operations);

}  // namespace corvane::main
