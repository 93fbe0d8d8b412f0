// pmset: the battery report of "pmset -g batt", made from what the Linux kernel says
// under /sys/class/power_supply. The program runs it by absolute path from its bundle and
// reads the report exactly as it would read the Mac's own tool:
//
//   Now drawing from 'Battery Power'
//    -InternalBattery-0 (id=0)	85%; discharging; 4:12 remaining present: true
//
// Usage: pmset -g batt [--sysfs DIR]
//   --sysfs DIR  read the power supplies from DIR instead of /sys/class/power_supply.
//                Only tests pass it (with a fake supply folder); the program never does.
#include <cstdio>
#include <string>
#include <string_view>

#include "power_supply.h"

namespace {

using corvane::pmset_report::Battery;

// The kernel's status in the words the report uses.
std::string state_of(const Battery& battery, bool external_power) {
  const std::string& status = battery.status;
  if (status == "Charging") return "charging";
  if (status == "Discharging") return "discharging";
  if (status == "Full") return "charged";
  if (status == "Not charging") return "AC attached";
  return external_power ? "AC attached" : "discharging";
}

std::string remaining_of(const Battery& battery, const std::string& state) {
  if (state == "charged") return "0:00 remaining";
  if (state == "AC attached") return "not charging";
  if (!battery.minutes_remaining) return "(no estimate)";
  long minutes = *battery.minutes_remaining;
  std::string text = std::to_string(minutes / 60) + ":";
  if (minutes % 60 < 10) text += "0";
  return text + std::to_string(minutes % 60) + " remaining";
}

int usage() {
  std::fputs("usage: pmset -g batt [--sysfs DIR]\n", stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = "/sys/class/power_supply";
  if (argc != 3 && argc != 5) return usage();
  if (std::string_view(argv[1]) != "-g" || std::string_view(argv[2]) != "batt") return usage();
  if (argc == 5) {
    if (std::string_view(argv[3]) != "--sysfs") return usage();
    root = argv[4];
  }

  auto supplies = corvane::pmset_report::read_power_supplies(root);
  std::string report = "Now drawing from '";
  report += supplies.external_power || supplies.batteries.empty() ? "AC Power" : "Battery Power";
  report += "'\n";
  int index = 0;
  for (const Battery& battery : supplies.batteries) {
    std::string state = state_of(battery, supplies.external_power);
    std::string id = std::to_string(index);
    report += " -InternalBattery-" + id + " (id=" + id + ")\t" + std::to_string(battery.percent) +
              "%; " + state + "; " + remaining_of(battery, state) + " present: true\n";
    ++index;
  }
  return std::fputs(report.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
