// What the Linux kernel reports about power supplies under /sys/class/power_supply.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::pmset_report {

struct Battery {
  std::string name;    // the folder's name, e.g. "BAT0"
  std::string status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
  int percent = 0;
  // Minutes until empty (discharging) or full (charging), when the kernel's energy or
  // charge readings allow an estimate.
  std::optional<long> minutes_remaining;
};

struct PowerSupplies {
  std::vector<Battery> batteries;  // system batteries, in folder-name order
  bool external_power = false;     // a mains/USB supply is online, or a battery says so
};

// Reads every supply under `root`. A missing or unreadable folder reads as no supplies.
// Batteries of peripherals (scope "Device") and absent batteries are left out.
PowerSupplies read_power_supplies(const std::filesystem::path& root);

}  // namespace corvane::pmset_report
