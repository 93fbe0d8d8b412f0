// The battery state the page asks for with `get_device_battery`: read every time from the
// text report of the power-management tool ("pmset -g batt"), never cached.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::device_context {

// What the page receives: {"batteryLevel": 0.85, "isCharging": false}.
struct DeviceBattery {
  double battery_level = 0;  // the reported percentage divided by 100
  bool is_charging = false;  // charging, charged, AC attached or finishing charge
  bool operator==(const DeviceBattery&) const = default;
};

// The JSON object sent to the page, keys in the order batteryLevel, isCharging.
nlohmann::ordered_json to_json(const DeviceBattery& battery);

using BatteryRead = std::function<void(Result<DeviceBattery>)>;

// Starts the report tool at `tool_path` (an absolute path; no path search, no shell) with
// the arguments "-g" "batt" and returns; `done` gets, on the main thread once the tool has
// ended, the battery read from its report (see corvane/child_process.h: start_child). On
// this platform the program passes its own report helper inside the bundle; tests pass
// fixture tools. Errors carry the exact texts the page receives:
//   "Could not read battery status: <system error>"  the tool could not be started
//   "Could not read battery status"                  the tool did not exit successfully
//   "Battery status was not valid UTF-8"
//   "This Mac has no readable battery"
void get_device_battery(const std::string& tool_path, BatteryRead done);

// The reading of the report alone (what follows a successful run of the tool): UTF-8
// check, the first line holding a percent sign, its percentage word and its state text.
Result<DeviceBattery> read_battery_report(std::string_view report);

}  // namespace corvane::device_context
