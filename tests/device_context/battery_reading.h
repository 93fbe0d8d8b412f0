// The battery read as the program reads it: from its main thread, the answer coming once
// the tool has ended.
#pragma once

#include <string>

#include "corvane/device_context/device_battery.h"
#include "fake_main_loop.h"

namespace corvane::device_context::testing {

inline Result<DeviceBattery> read_battery(const std::string& tool) {
  corvane::testing::FakeMainLoop loop;
  auto read = corvane::testing::answer_on_main<Result<DeviceBattery>>(
      loop, [&](BatteryRead done) { get_device_battery(tool, std::move(done)); });
  if (!read) return make_error("no answer came");
  return *read;
}

}  // namespace corvane::device_context::testing
