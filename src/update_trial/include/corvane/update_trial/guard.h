// The guard: a small program of the version that installed an update, started by it in
// place of the new version when it restarts. It starts the new version, watches it, and
// keeps it once it has shown a page; when it ends before that, or has not shown one in
// time, the guard ends it, puts the previous bundle back and starts the previous version.
//
// It runs from the kept bundle (Contents/Resources of the previous version), so that the
// installation never replaced it under its feet. The new version says that it runs
// through the trial record (trial_record.h), which is also what a later start reads if
// the guard itself was ended on the way.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::update_trial {

// File name of the guard in a bundle's Contents/Resources.
inline constexpr const char* kGuardName = "corvane-update-guard";

// The longest time limit a new version is given to show a page; a longer one is taken as
// this. No start comes near it, and the guard's deadline stays within its clock's range.
inline constexpr std::chrono::seconds kLongestLimit = std::chrono::hours(24 * 366);

struct GuardSettings {
  std::filesystem::path state_folder;  // holds the trial record and the failed versions
  std::chrono::milliseconds limit{60'000};
  std::filesystem::path executable;    // the new version's
  std::vector<std::string> arguments;  // its argv, argv[0] first
  // How often the guard looks at the new version and the record.
  std::chrono::milliseconds look_interval{100};
  // How long an ended-for version may take to end before it is killed.
  std::chrono::milliseconds stop_grace{5'000};
  // Puts the kept bundle back where the user may not (the administrator's helper);
  // given the bundle's path.
  std::function<Status(const std::filesystem::path& bundle)> privileged_restore;
};

// The guard's command line, as the restart hands it the program's own:
//   corvane-update-guard STATE_FOLDER LIMIT_SECONDS EXECUTABLE ARGV0 [ARGS...]
// A limit above kLongestLimit is read as kLongestLimit.
std::vector<std::string> guard_command(const std::filesystem::path& guard,
                                       const std::filesystem::path& state_folder,
                                       std::chrono::seconds limit);
Result<GuardSettings> parse_guard_arguments(const std::vector<std::string>& argv);

// Runs the whole watch; the guard's exit status. What went wrong goes to standard error.
int run_guard(const GuardSettings& settings);

}  // namespace corvane::update_trial
