// The power-management tool's battery report. Property: a level read is a fraction
// between 0 and 1, and the page's JSON of it prints.
#include <cmath>

#include "corvane/device_context/device_battery.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view report = fuzz::as_text(data, size);
  const auto battery = device_context::read_battery_report(report);
  if (!battery) return 0;
  fuzz::check(std::isfinite(battery->battery_level) && battery->battery_level >= 0 &&
                  battery->battery_level <= 1,
              "battery_report.level", fuzz::escaped(report));
  (void)device_context::to_json(*battery).dump();
  return 0;
}
