// Reading the report of "pmset -g batt", for example:
//
//   Now drawing from 'Battery Power'
//    -InternalBattery-0 (id=1234567)	85%; discharging; 4:12 remaining present: true
//
// Only the first line holding a percent sign matters: its percentage word gives the
// level, and the text between its first and second semicolon gives the state.
#include <optional>
#include <string>
#include <string_view>

#include "corvane/device_context/device_battery.h"
#include "corvane/utf8.h"
#include "decimal_number.h"
#include "unicode_text.h"

namespace corvane::device_context {
namespace {

constexpr std::string_view kNoReadableBattery = "This Mac has no readable battery";

std::string_view strip_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The first line holding a percent sign. Lines end at a line feed; a carriage return
// right before it belongs to the line ending.
std::optional<std::string_view> first_percent_line(std::string_view report) {
  while (!report.empty()) {
    size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.find('%') != std::string_view::npos) return line;
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<double> read_percentage(std::string_view line) {
  for (std::string_view word : split_at_white_space(line)) {
    word = strip_trailing(word, ';');
    if (word.empty() || word.back() != '%') continue;
    // Only the first such word counts, readable or not.
    auto number = read_decimal_number(strip_trailing(word, '%'));
    if (!number || !(*number >= 0.0 && *number <= 100.0)) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// The state sits between the first and the second semicolon, or runs to the end of the
// line when there is no second one.
std::string state_text(std::string_view line) {
  size_t first = line.find(';');
  if (first == std::string_view::npos) return {};
  std::string_view rest = line.substr(first + 1);
  rest = rest.substr(0, rest.find(';'));
  std::string state(trim_white_space(rest));
  for (char& c : state) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return state;
}

bool state_means_charging(std::string_view state) {
  return state == "charging" || state == "charged" || state == "ac attached" ||
         state == "finishing charge";
}

}  // namespace

Result<DeviceBattery> read_battery_report(std::string_view report) {
  if (!is_valid_utf8(report)) return make_error("Battery status was not valid UTF-8");
  auto line = first_percent_line(report);
  if (!line) return make_error(std::string(kNoReadableBattery));
  auto percentage = read_percentage(*line);
  if (!percentage) return make_error(std::string(kNoReadableBattery));
  return DeviceBattery{*percentage / 100.0, state_means_charging(state_text(*line))};
}

}  // namespace corvane::device_context
