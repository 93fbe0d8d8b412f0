// The version the user was last told is ready to install. Where installing needs an
// administrator's password, the check at launch installs nothing and tells the user
// instead, once for each version: the version told lies in the program's state folder as
// "update-notice.json", so that the next start with the same version stays silent.
#pragma once

#include <filesystem>

#include "corvane/result.h"
#include "corvane/semver.h"

namespace corvane::main {

std::filesystem::path update_notice_file(const std::filesystem::path& state_folder);

// Whether `version` is news to the user: not the version last told. When it is, it is
// the one last told from now on (in a file of mode 0600, on the disk before this
// returns). A missing or malformed file has told nothing. An error when the file cannot
// be written or its folder made; the caller tells the user all the same.
Result<bool> note_update_notice(const std::filesystem::path& file, const Version& version);

}  // namespace corvane::main
