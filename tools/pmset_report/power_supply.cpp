#include "power_supply.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <tuple>
#include <utility>

namespace corvane::pmset_report {
namespace {

namespace fs = std::filesystem;

// A sysfs attribute: one line of text; absent when the file is missing or unreadable.
std::optional<std::string> attribute(const fs::path& folder, const char* name) {
  std::ifstream in(folder / name);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<long> number(const fs::path& folder, const char* name) {
  auto text = attribute(folder, name);
  if (!text) return std::nullopt;
  long value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Level in percent: the kernel's own figure, else now/full of energy or charge.
std::optional<int> percent_of(const fs::path& folder) {
  if (auto capacity = number(folder, "capacity")) {
    return static_cast<int>(std::clamp(*capacity, 0L, 100L));
  }
  for (auto [now_name, full_name] :
       {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    auto now = number(folder, now_name);
    auto full = number(folder, full_name);
    if (now && full && *full > 0) {
      long percent = (*now * 100 + *full / 2) / *full;
      return static_cast<int>(std::clamp(percent, 0L, 100L));
    }
  }
  return std::nullopt;
}

// Hours = stored (or missing) energy over the present power draw; the same with charge
// over current. Units are µWh/µW and µAh/µA, so the ratio is in hours either way.
std::optional<long> minutes_of(const fs::path& folder, const std::string& status) {
  bool charging = status == "Charging";
  if (!charging && status != "Discharging") return std::nullopt;
  for (auto [now_name, full_name, rate_name] :
       {std::tuple{"energy_now", "energy_full", "power_now"},
        std::tuple{"charge_now", "charge_full", "current_now"}}) {
    auto now = number(folder, now_name);
    auto rate = number(folder, rate_name);
    if (!now || !rate || *rate == 0) continue;
    long amount = *now;
    if (charging) {
      auto full = number(folder, full_name);
      if (!full) continue;
      amount = std::max(0L, *full - *now);
    }
    long per_hour = std::labs(*rate);  // some drivers report a discharge as negative
    return (amount * 60 + per_hour / 2) / per_hour;
  }
  return std::nullopt;
}

}  // namespace

PowerSupplies read_power_supplies(const fs::path& root) {
  PowerSupplies supplies;
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());

  for (const fs::path& folder : folders) {
    std::string type = attribute(folder, "type").value_or("");
    if (type != "Battery") {
      if (!type.empty() && attribute(folder, "online") == "1") supplies.external_power = true;
      continue;
    }
    if (attribute(folder, "scope") == "Device") continue;  // a mouse, a keyboard, ...
    if (attribute(folder, "present") == "0") continue;
    auto percent = percent_of(folder);
    if (!percent) continue;
    Battery battery;
    battery.name = folder.filename().string();
    battery.status = attribute(folder, "status").value_or("Unknown");
    battery.percent = *percent;
    battery.minutes_remaining = minutes_of(folder, battery.status);
    if (battery.status == "Charging" || battery.status == "Full" ||
        battery.status == "Not charging")
      supplies.external_power = true;
    supplies.batteries.push_back(std::move(battery));
  }
  return supplies;
}

}  // namespace corvane::pmset_report
