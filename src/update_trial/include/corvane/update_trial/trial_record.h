// The record of an update on trial: after an installation the previous bundle is kept
// beside the new one, and the new version must show a page in its main window before a
// time limit, under the watch of a guard process of the previous version. The record is
// how the two versions and the guard meet, and what tells the next start of either
// version where an interrupted trial stands.
//
// It lies in the program's state folder as "update-trial.json", private to the user, and
// is only ever replaced whole (a crash leaves the old record or the new one).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"
#include "corvane/semver.h"
#include "corvane/update_trial/process_mark.h"

namespace corvane::update_trial {

enum class TrialStage {
  trying,    // the new version has not shown a page yet
  healthy,   // it has: the kept bundle is no longer needed
  restored,  // it could not: the previous bundle is back, and the user is to be told
};

struct TrialRecord {
  std::filesystem::path bundle;  // the bundle's path
  Version from;                  // the version that installed the update, kept beside it
  Version to;                    // the version installed
  TrialStage stage = TrialStage::trying;
  std::optional<ProcessMark> guard;  // the guard watching the new version, once it runs

  friend bool operator==(const TrialRecord&, const TrialRecord&) = default;
};

std::string serialize(const TrialRecord& record);
Result<TrialRecord> parse_trial_record(std::string_view text);

// The record's file in the state folder `state_folder` (corvane/state_folder.h).
std::filesystem::path trial_record_file(const std::filesystem::path& state_folder);

// The record at `file`; nullopt when there is none. A record that cannot be read or
// parsed is an error.
Result<std::optional<TrialRecord>> load_trial_record(const std::filesystem::path& file);

// Replaces the record at `file` whole, on the disk before it returns; the folder is made
// private when missing.
Status save_trial_record(const std::filesystem::path& file, const TrialRecord& record);

// Removes the record; none there is not an error.
Status remove_trial_record(const std::filesystem::path& file);

}  // namespace corvane::update_trial
