// get_device_battery end to end through small fixture tools: shell scripts written into
// a temporary folder that print a report, fail, print bytes that are not UTF-8, or are
// missing. The program runs them exactly as it runs the real report tool.
#include "corvane/device_context/device_battery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <variant>

#include "battery_reading.h"
#include "temp_folder.h"

namespace corvane::device_context {
namespace {

using testing::read_battery;
using testing::TempFolder;

constexpr std::string_view kNoBattery = "This Mac has no readable battery";
constexpr std::string_view kNotUtf8 = "Battery status was not valid UTF-8";
constexpr std::string_view kToolFailed = "Could not read battery status";

// A tool that insists on being run as the program runs pmset: exactly "-g" "batt",
// standard input connected to /dev/null. It then prints the report file beside it.
constexpr std::string_view kReportTool = R"sh(#!/bin/sh
[ "$#" -eq 2 ] && [ "$1" = "-g" ] && [ "$2" = "batt" ] || exit 3
[ "$(readlink /proc/$$/fd/0)" = /dev/null ] || exit 4
exec cat "$(dirname "$0")/report"
)sh";

struct ReportCase {
  const char* name;
  std::string report;
  std::variant<DeviceBattery, std::string_view> expected;
};

const std::string kHeader = "Now drawing from 'Battery Power'\n";
std::string battery_line(std::string_view rest) {
  return " -InternalBattery-0 (id=1234567)\t" + std::string(rest);
}

std::vector<ReportCase> report_cases() {
  return {
      {"Discharging", kHeader + battery_line("85%; discharging; 4:12 remaining present: true\n"),
       DeviceBattery{0.85, false}},
      {"Charged", battery_line("100%; charged; 0:00 remaining present: true\n"),
       DeviceBattery{1.0, true}},
      {"AcAttached", battery_line("100%; AC attached; not charging present: true\n"),
       DeviceBattery{1.0, true}},
      {"FinishingCharge", battery_line("99%; finishing charge; 0:05 remaining present: true"),
       DeviceBattery{0.99, true}},
      {"ChargingMixedCase", battery_line("40%; cHaRgInG; 1:10 remaining present: true\n"),
       DeviceBattery{0.40, true}},
      {"SkipsLinesWithoutPercent",
       "Now drawing from 'AC Power'\n\nsomething else\n" + battery_line("50%; charging\n"),
       DeviceBattery{0.50, true}},
      {"ZeroPercent", battery_line("0%; discharging; (no estimate) present: true\n"),
       DeviceBattery{0.0, false}},
      {"AboveHundred", battery_line("101%; charging\n"), kNoBattery},
      {"JustAboveHundred", battery_line("100.0001%; charging\n"), kNoBattery},
      {"Negative", battery_line("-1%; charging\n"), kNoBattery},
      // A percent sign alone, or letters before it, fails; a later good word or line is
      // never tried.
      {"PercentAlone", battery_line("% 85%; charging\n") + battery_line("85%; charging\n"),
       kNoBattery},
      {"LettersBefore", battery_line("x85%; charging\n") + battery_line("85%; charging\n"),
       kNoBattery},
      {"PercentLineWithoutPercentWord", "Battery 85 %off\n" + battery_line("85%; charging\n"),
       kNoBattery},
      {"SeveralSemicolons", battery_line("85%;; charging\n"), DeviceBattery{0.85, false}},
      {"SeveralPercentSigns", battery_line("85%%; charging; x\n"), DeviceBattery{0.85, true}},
      {"OneSemicolonRestIsState", battery_line("85%; charging"), DeviceBattery{0.85, true}},
      {"OneSemicolonWithTime", battery_line("85%; charging 1:23 remaining"),
       DeviceBattery{0.85, false}},
      {"NoSemicolonEmptyState", battery_line("85% charging"), DeviceBattery{0.85, false}},
      {"NoPercentLine", "Now drawing from 'AC Power'\n", kNoBattery},
      {"EmptyReport", "", kNoBattery},
      {"CrLfLines", "Now drawing from 'AC Power'\r\n" + battery_line("85%; Charging\r\n"),
       DeviceBattery{0.85, true}},
      // U+00A0 and U+2003 are white space: they separate words and are trimmed.
      {"UnicodeWhiteSpace", "InternalBattery\u00a085%;\u2003charged\u3000;x",
       DeviceBattery{0.85, true}},
      // Only ASCII letters are lowered: a dotted capital I stays what it is.
      {"NonAsciiCapitalStays", battery_line("85%; CHARG\u0130NG\n"), DeviceBattery{0.85, false}},
      {"SignedFractionExponent", battery_line("+8.5e1%; charging\n"), DeviceBattery{0.85, true}},
      {"TrailingPoint", battery_line("85.%; charging\n"), DeviceBattery{0.85, true}},
      {"LeadingPoint", battery_line(".5%; charging\n"), DeviceBattery{0.005, true}},
      {"Underflow", battery_line("1e-400%; charging\n"), DeviceBattery{0.0, true}},
      {"Overflow", battery_line("1e400%; charging\n"), kNoBattery},
      {"NotANumber", battery_line("nan%; charging\n"), kNoBattery},
      {"Infinity", battery_line("inf%; charging\n"), kNoBattery},
      {"Hexadecimal", battery_line("0x10%; charging\n"), kNoBattery},
      {"CommaDecimal", battery_line("85,5%; charging\n"), kNoBattery},
      {"InvalidByte", battery_line("85%; charging \xff\n"), kNotUtf8},
      {"EncodedSurrogate", battery_line("85%; \xed\xa0\x80\n"), kNotUtf8},
      {"OverlongSlash", battery_line("85%; \xc0\xaf\n"), kNotUtf8},
      {"TruncatedSequence", battery_line("85%; charging \xe2\x82"), kNotUtf8},
      // Bad bytes anywhere fail, even on a line that is never read.
      {"InvalidByteOnLaterLine", battery_line("85%; charging\n") + "\xfe\n", kNotUtf8},
  };
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class BatteryReportTable : public ::testing::TestWithParam<ReportCase> {};

TEST_P(BatteryReportTable, ReadsReportThroughTool) {
  const ReportCase& c = GetParam();
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  folder.write("report", c.report);
  auto tool = folder.write("pmset", kReportTool, 0755);

  auto result = read_battery(tool.string());
  if (auto* expected = std::get_if<DeviceBattery>(&c.expected)) {
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_DOUBLE_EQ(result->battery_level, expected->battery_level);
    EXPECT_EQ(result->is_charging, expected->is_charging);
  } else {
    ASSERT_FALSE(result.ok()) << result->battery_level;
    EXPECT_EQ(result.error().message, std::get<std::string_view>(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, BatteryReportTable, ::testing::ValuesIn(report_cases()),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

struct ToolCase {
  const char* name;
  std::string script;
  mode_t mode;
  std::string_view expected_error;
};

TEST(DeviceBattery, ToolFailures) {
  const std::string good = "echo ' -InternalBattery-0\t85%; charging'\n";
  const ToolCase cases[] = {
      {"exit code", "#!/bin/sh\n" + good + "exit 1\n", 0755, kToolFailed},
      {"signal", "#!/bin/sh\n" + good + "kill -KILL $$\n", 0755, kToolFailed},
      {"not executable", "#!/bin/sh\n" + good, 0644,
       "Could not read battery status: Permission denied"},
      // Only standard output is read, whatever standard error says.
      {"report on stderr", "#!/bin/sh\n" + good.substr(0, good.size() - 1) + " >&2\n", 0755,
       kNoBattery},
  };
  for (const ToolCase& c : cases) {
    TempFolder folder;
    auto tool = folder.write("pmset", c.script, c.mode);
    auto result = read_battery(tool.string());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.expected_error) << c.name;
  }
}

TEST(DeviceBattery, MissingToolReportsTheSystemError) {
  TempFolder folder;
  auto result = read_battery((folder.path() / "pmset").string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Could not read battery status: No such file or directory");
}

// A tool that fills standard error far beyond a pipe's buffer before it prints the
// report must not block: both pipes are read while it runs.
TEST(DeviceBattery, ChattyStandardErrorDoesNotBlock) {
  TempFolder folder;
  auto tool = folder.write("pmset",
                           "#!/bin/sh\n"
                           "head -c 1048576 /dev/zero >&2\n"
                           "head -c 300000 /dev/zero | tr '\\0' 'x'; echo\n"
                           "echo ' -InternalBattery-0\t64%; AC attached'\n"
                           "head -c 1048576 /dev/zero >&2\n",
                           0755);
  auto result = read_battery(tool.string());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_DOUBLE_EQ(result->battery_level, 0.64);
  EXPECT_TRUE(result->is_charging);
}

TEST(DeviceBattery, EnvironmentAndWorkingFolderAreInherited) {
  TempFolder folder;
  auto tool =
      folder.write("pmset",
                   "#!/bin/sh\n"
                   "[ \"$CORVANE_BATTERY_TEST_MARK\" = inherited ] || exit 5\n"
                   "[ \"$(pwd -P)\" = \"$(cd \"$(dirname \"$0\")\" && pwd -P)\" ] || exit 6\n"
                   "echo ' -InternalBattery-0\t12%; discharging'\n",
                   0755);
  ::setenv("CORVANE_BATTERY_TEST_MARK", "inherited", 1);
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  auto result = read_battery(tool.string());
  std::filesystem::current_path(previous);
  ::unsetenv("CORVANE_BATTERY_TEST_MARK");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_DOUBLE_EQ(result->battery_level, 0.12);
}

TEST(DeviceBattery, JsonKeysInOrder) {
  EXPECT_EQ(to_json(DeviceBattery{0.85, false}).dump(),
            R"({"batteryLevel":0.85,"isCharging":false})");
  EXPECT_EQ(to_json(DeviceBattery{1.0, true}).dump(), R"({"batteryLevel":1.0,"isCharging":true})");
}

}  // namespace
}  // namespace corvane::device_context
