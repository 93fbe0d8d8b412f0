// Whether a path may be trusted by a program that runs with another user's rights.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "corvane/result.h"

namespace corvane::bundle {

// Checks the absolute path `path` and every folder above it, up to the root: none is a
// symbolic link, each is owned by `owner` or by root, and none is writable by its group or
// by others. Then nobody but those two can change what the path names, or swap anything
// above it. (For the root helper, `owner` is root itself.) The walk starts at `from`, the
// root folder unless a test places its tree below a folder it has made safe itself.
Status check_owned_path(const std::filesystem::path& path, uid_t owner,
                        const std::filesystem::path& from = "/");

}  // namespace corvane::bundle
