// The real report helper (tools/pmset_report) on fake /sys/class/power_supply folders:
// its exact report, and the battery module reading it as it would read the Mac's tool.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <string>

#include "battery_reading.h"
#include "corvane/device_context/device_battery.h"
#include "temp_folder.h"

namespace corvane::device_context {
namespace {

using testing::read_battery;
using testing::TempFolder;

// The path is fixed at build time. Shell commands below put it between single quotes, so it must
// not contain one itself.
const std::string kHelper = CORVANE_PMSET_HELPER;

void add_supply(const TempFolder& sysfs, const std::string& name,
                std::initializer_list<std::pair<const char*, const char*>> attributes) {
  for (const auto& [key, value] : attributes) {
    sysfs.write(std::filesystem::path("supplies") / name / key, std::string(value) + "\n");
  }
}

// Runs the helper through the shell and returns its standard output, with any failing status added
// to the same string, so one comparison checks both. `arguments` stays unquoted so that the shell
// splits it: "-g batt" arrives as two words.
std::string helper_report(const TempFolder& sysfs, std::string arguments = "-g batt") {
  std::string command =
      "'" + kHelper + "' " + arguments + " --sysfs '" + (sysfs.path() / "supplies").string() + "'";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::array<char, 512> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  // pclose waits for the helper and gives the wait status, not the plain exit code: on Linux an
  // exit with 1 reads as 256. It also closes the pipe, so the reading must be finished first.
  int status = ::pclose(pipe);
  if (status != 0) output += "[exit " + std::to_string(status) + "]";
  return output;
}

struct SupplyCase {
  const char* name;
  const char* status;
  const char* capacity;
  const char* mains_online;
  std::string expected_line;
};

// The stored energy is 42/60, or 70%, in every case, while the expected levels are 85, 60, 100 and
// 80: the capacity attribute wins over the energy ratio. The times do come from the energy: 4.2 h
// prints as 4:12, and 1.8 h as 1:48.
TEST(PmsetReport, BatteryStates) {
  const SupplyCase cases[] = {
      {"discharging", "Discharging", "85", "0",
       "Now drawing from 'Battery Power'\n"
       " -InternalBattery-0 (id=0)\t85%; discharging; 4:12 remaining present: true\n"},
      {"charging", "Charging", "60", "1",
       "Now drawing from 'AC Power'\n"
       " -InternalBattery-0 (id=0)\t60%; charging; 1:48 remaining present: true\n"},
      {"full", "Full", "100", "1",
       "Now drawing from 'AC Power'\n"
       " -InternalBattery-0 (id=0)\t100%; charged; 0:00 remaining present: true\n"},
      {"not charging", "Not charging", "80", "1",
       "Now drawing from 'AC Power'\n"
       " -InternalBattery-0 (id=0)\t80%; AC attached; not charging present: true\n"},
  };
  for (const SupplyCase& c : cases) {
    TempFolder sysfs;
    add_supply(sysfs, "AC", {{"type", "Mains"}, {"online", c.mains_online}});
    // 42 Wh stored of 60 Wh, drawing 10 W: 4.2 h to empty, 1.8 h to full.
    add_supply(sysfs, "BAT0",
               {{"type", "Battery"},
                {"status", c.status},
                {"capacity", c.capacity},
                {"present", "1"},
                {"energy_now", "42000000"},
                {"energy_full", "60000000"},
                {"power_now", "10000000"}});
    // A wireless mouse's battery is not the computer's.
    add_supply(
        sysfs, "hidpp_battery_0",
        {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}});
    // Comparing the whole output also shows that the mouse adds no second battery line and that
    // the helper exits with 0.
    EXPECT_EQ(helper_report(sysfs), c.expected_line) << c.name;
  }
}

TEST(PmsetReport, NoBatteryPrintsOnlyThePowerSource) {
  TempFolder sysfs;
  add_supply(sysfs, "AC", {{"type", "Mains"}, {"online", "1"}});
  EXPECT_EQ(helper_report(sysfs), "Now drawing from 'AC Power'\n");
}

// BAT0 has no capacity, so 2500000/5000000 gives 50%, and 2500000/1000000 is 2.5 h, printed as
// 2:30. BAT1 has a level but no stored amount or rate, hence no estimate.
TEST(PmsetReport, ChargeReadingsAndNoEstimate) {
  TempFolder sysfs;
  // Charge in µAh over current in µA, level from charge_now/charge_full.
  add_supply(sysfs, "BAT0",
             {{"type", "Battery"},
              {"status", "Discharging"},
              {"charge_now", "2500000"},
              {"charge_full", "5000000"},
              {"current_now", "1000000"}});
  add_supply(sysfs, "BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "30"}});
  EXPECT_EQ(helper_report(sysfs),
            "Now drawing from 'Battery Power'\n"
            " -InternalBattery-0 (id=0)\t50%; discharging; 2:30 remaining present: true\n"
            " -InternalBattery-1 (id=1)\t30%; discharging; (no estimate) present: true\n");
}

TEST(PmsetReport, RefusesOtherArguments) {
  TempFolder sysfs;
  // 16384 is 64 * 256: the helper exits with code 64, which the wait status holds in its second
  // byte, and prints nothing to standard output.
  EXPECT_EQ(helper_report(sysfs, "-g ps"), "[exit 16384]");
}

// The battery module runs the helper exactly as the program does (only "-g batt"); a
// wrapper adds the fake folder.
TEST(PmsetReport, ReadByTheBatteryModule) {
  TempFolder sysfs;
  add_supply(sysfs, "BAT0",
             {{"type", "Battery"},
              {"status", "Discharging"},
              {"capacity", "85"},
              {"energy_now", "42000000"},
              {"power_now", "10000000"}});
  // "$@" hands on the module's arguments unchanged, and exec replaces the shell, so the module
  // sees the helper's own exit status.
  auto wrapper = sysfs.write("pmset",
                             "#!/bin/sh\nexec '" + kHelper + "' \"$@\" --sysfs '" +
                                 (sysfs.path() / "supplies").string() + "'\n",
                             0755);
  auto result = read_battery(wrapper.string());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(to_json(*result).dump(), R"({"batteryLevel":0.85,"isCharging":false})");
}

}  // namespace
}  // namespace corvane::device_context
