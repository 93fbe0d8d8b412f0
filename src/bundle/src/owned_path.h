// Whether a path may be trusted by a program that runs with another user's rights.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "corvane/result.h"

namespace corvane::bundle {

// Checks the absolute path `path` and every folder above it, up to the root: none is a
// symbolic link, each is owned by `owner` or by root, and none is writable by its group or
// by others. Then nobody but those two can change what the path names, or swap anything
// above it. (For the root helper, `owner` is root itself.)
Status check_owned_path(const std::filesystem::path& path, uid_t owner);

}  // namespace corvane::bundle
