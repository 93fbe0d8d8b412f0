// The versions that were installed here and could not start, so that the previous
// version was restored: neither the check at launch nor the user's check installs one of
// them again. A newer version installs as usual.
//
// They lie in the program's state folder as "failed-updates.json". A missing or
// malformed file remembers nothing: at worst a failed version is tried once more, and
// restored once more.
#pragma once

#include <filesystem>
#include <vector>

#include "corvane/result.h"
#include "corvane/semver.h"

namespace corvane::update_trial {

// At most this many are remembered, the latest ones.
inline constexpr std::size_t kMaxFailedVersions = 16;

std::filesystem::path failed_versions_file(const std::filesystem::path& state_folder);

std::vector<Version> load_failed_versions(const std::filesystem::path& file);

// Adds `version` to the file (once), on the disk before it returns.
Status remember_failed_version(const std::filesystem::path& file, const Version& version);

bool has_failed(const std::vector<Version>& failed, const Version& version);

}  // namespace corvane::update_trial
