#include "corvane/device_context/device_battery.h"

#include <sys/wait.h>

#include "tool_process.h"

namespace corvane::device_context {

nlohmann::ordered_json to_json(const DeviceBattery& battery) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["batteryLevel"] = battery.battery_level;
  json["isCharging"] = battery.is_charging;
  return json;
}

Result<DeviceBattery> get_device_battery(const std::string& tool_path) {
  auto run = run_tool(tool_path, {"-g", "batt"});
  if (!run) return make_error("Could not read battery status: " + run.error().message);
  // Any failure of the tool, an exit code or a signal, reads the same; what it wrote to
  // standard error is not looked at.
  if (!WIFEXITED(run->wait_status) || WEXITSTATUS(run->wait_status) != 0)
    return make_error("Could not read battery status");
  return read_battery_report(run->standard_output);
}

}  // namespace corvane::device_context
