/*
 * Turns the trial record into JSON text and back, and reads, replaces and removes its file.
 * Parsing is strict: a missing or malformed field makes the whole record an error, so callers
 * never get a half-filled one. Callers can tell three cases apart when loading: an error, no
 * record, and a record. One table of stage names serves both directions.
 */
#include "corvane/update_trial/trial_record.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "corvane/private_files.h"
#include "corvane/small_file.h"

namespace corvane::update_trial {
namespace {

using json = nlohmann::json;

constexpr const char* kFileName = "update-trial.json";
// A record is a few lines; anything much larger is not one.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

// These names are what lies on the disk, where the previous version's guard and the new version
// both read them; a renamed stage would be unknown to the other version.
constexpr struct {
  TrialStage stage;
  std::string_view name;
} kStages[] = {
    {TrialStage::trying, "trying"},
    {TrialStage::healthy, "healthy"},
    {TrialStage::restored, "restored"},
};

// Each stage needs a row in kStages: one without it would be written as "trying" and read back as
// a different stage.
std::string_view stage_name(TrialStage stage) {
  for (const auto& known : kStages) {
    if (known.stage == stage) return known.name;
  }
  return "trying";
}

// A process id as the system hands them out: positive and within pid_t. A larger number
// is refused rather than cut down to some other process's id.
std::optional<pid_t> process_id(const json& value) {
  // JSON numbers such as -1 and 1.5 are not unsigned integers and are refused here.
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  // With a 32-bit pid_t the largest id is 2147483647; 4294967297 would otherwise be cut down to 1.
  if (number == 0 || number > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
    return std::nullopt;
  }
  return static_cast<pid_t>(number);
}

// A missing key or a value that is not a string gets an error naming the key; a string that is no
// version gets the parser's own error.
Result<Version> version_at(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return make_error(std::string("the record has no \"") + key + "\" version");
  }
  return Version::parse(found->get<std::string>());
}

}  // namespace

std::string serialize(const TrialRecord& record) {
  json object = {{"bundle", record.bundle.string()},
                 {"from", record.from.to_string()},
                 {"to", record.to.to_string()},
                 {"stage", stage_name(record.stage)}};
  // Without a guard the key is left out rather than written as null, which the parser would
  // refuse.
  if (record.guard) {
    object["guard"] = {{"pid", record.guard->pid}, {"startTime", record.guard->start_time}};
  }
  return object.dump(2) + "\n";
}

Result<TrialRecord> parse_trial_record(std::string_view text) {
  // With exceptions off, bad JSON comes back as a discarded value, which the next test catches.
  const json object = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) {
    return make_error("the update record is not a JSON object");
  }
  TrialRecord record;
  const auto bundle = object.find("bundle");
  // The path must be absolute. The test for an empty string comes first because front() on one is
  // undefined.
  if (bundle == object.end() || !bundle->is_string() || bundle->get<std::string>().empty() ||
      bundle->get<std::string>().front() != '/') {
    return make_error("the update record names no bundle");
  }
  record.bundle = bundle->get<std::string>();
  auto from = version_at(object, "from");
  if (!from) return from.error();
  record.from = std::move(*from);
  auto to = version_at(object, "to");
  if (!to) return to.error();
  record.to = std::move(*to);
  const auto stage = object.find("stage");
  if (stage == object.end() || !stage->is_string()) {
    return make_error("the update record has no stage");
  }
  bool known_stage = false;
  // The name must match exactly; "Healthy" is an unknown stage.
  for (const auto& known : kStages) {
    if (known.name == stage->get<std::string>()) {
      record.stage = known.stage;
      known_stage = true;
    }
  }
  if (!known_stage) return make_error("the update record has an unknown stage");
  const auto guard = object.find("guard");
  // No guard is valid, as before one has started watching; a guard that is there must be complete.
  if (guard != object.end()) {
    // On a value that is not an object find() returns end(), so looking the keys up before the
    // is_object() test below does no harm.
    const auto pid = guard->find("pid");
    const auto start_time = guard->find("startTime");
    if (!guard->is_object() || pid == guard->end() || start_time == guard->end() ||
        !start_time->is_number_unsigned()) {
      return make_error("the update record's guard is malformed");
    }
    const std::optional<pid_t> id = process_id(*pid);
    if (!id) return make_error("the update record's guard has no valid process id");
    // Both numbers are needed, since a process id alone may later belong to another process.
    record.guard = ProcessMark{*id, start_time->get<std::uint64_t>()};
  }
  return record;
}

std::filesystem::path trial_record_file(const std::filesystem::path& state_folder) {
  return state_folder / kFileName;
}

Result<std::optional<TrialRecord>> load_trial_record(const std::filesystem::path& file) {
  auto text = read_small_file(file, kLargestFile);
  if (!text) return text.error();
  // No text without an error means there is no file, which is reported as no record.
  if (!*text) return std::optional<TrialRecord>();
  auto record = parse_trial_record(**text);
  // The parser knows only the text, so the file's path is added to its message here.
  if (!record) return make_error(file.string() + ": " + record.error().message);
  return std::optional<TrialRecord>(std::move(*record));
}

Status save_trial_record(const std::filesystem::path& file, const TrialRecord& record) {
  return save_private_file(file, serialize(record));
}

Status remove_trial_record(const std::filesystem::path& file) {
  std::error_code error;
  // A file that is not there makes remove() return false without setting `error`, so removing
  // twice succeeds.
  std::filesystem::remove(file, error);
  if (error) return make_error("Could not remove " + file.string() + ": " + error.message());
  return {};
}

}  // namespace corvane::update_trial
