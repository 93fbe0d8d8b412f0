#include "corvane/device_context/device_battery.h"

#include <utility>

#include "corvane/child_process.h"

namespace corvane::device_context {
namespace {

// Far more than any report of the tool; what goes beyond it is not kept.
constexpr std::size_t kMaxReportSize = std::size_t{1} << 20;

Result<DeviceBattery> battery_from(const Result<ChildOutcome>& run) {
  if (!run) return make_error("Could not read battery status: " + run.error().message);
  // Any failure of the tool, an exit code or a signal, reads the same; so does a report
  // too large to be one.
  if (!run->succeeded() || run->standard_output.truncated)
    return make_error("Could not read battery status");
  return read_battery_report(run->standard_output.bytes);
}

}  // namespace

nlohmann::ordered_json to_json(const DeviceBattery& battery) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["batteryLevel"] = battery.battery_level;
  json["isCharging"] = battery.is_charging;
  return json;
}

void get_device_battery(const std::string& tool_path, BatteryRead done) {
  ChildOptions options;
  options.standard_output = ChildOutput::capture;
  // Captured like the report, so the tool writes to a pipe as it would under its own
  // system; nothing of it is looked at.
  options.standard_error = ChildOutput::capture;
  options.capture_limit = kMaxReportSize;
  start_child({tool_path, "-g", "batt"}, options,
              [done = std::move(done)](Result<ChildOutcome> run) { done(battery_from(run)); });
}

}  // namespace corvane::device_context
