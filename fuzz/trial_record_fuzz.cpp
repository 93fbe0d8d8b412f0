// The update trial's record. Properties: a record read writes out to a text that reads back
// the same; the guard's process id and start time are the numbers the text holds, as a
// second reading of the JSON finds them.
#include <nlohmann/json.hpp>

#include "corvane/update_trial/trial_record.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto record = update_trial::parse_trial_record(text);
  if (!record) return 0;
  const std::string input = fuzz::escaped(text);
  const std::string written = update_trial::serialize(*record);
  const auto again = update_trial::parse_trial_record(written);
  fuzz::check(again.ok() && *again == *record, "trial_record.round_trip",
              input + " -> " + fuzz::escaped(written));

  if (!record->guard) return 0;
  const nlohmann::json json = nlohmann::json::parse(text);
  const nlohmann::json& guard = json.at("guard");
  const nlohmann::json& pid = guard.at("pid");
  fuzz::check(pid.is_number_integer() && pid.get<std::int64_t>() == record->guard->pid,
              "trial_record.pid_as_written", input + " -> " + std::to_string(record->guard->pid));
  const nlohmann::json& start = guard.at("startTime");
  fuzz::check(
      start.is_number_unsigned() || (start.is_number_integer() && start.get<std::int64_t>() >= 0),
      "trial_record.start_time_as_written", input);
  if (start.is_number_integer()) {
    fuzz::check(start.get<std::uint64_t>() == record->guard->start_time,
                "trial_record.start_time_as_written", input);
  }
  return 0;
}
