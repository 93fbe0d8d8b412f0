// What the replace-bundle helper does with administrator rights.
#pragma once

#include <filesystem>

#include "corvane/result.h"

namespace corvane::bundle {

// Puts the folder `extracted` at the absolute path `bundle` and removes the previous
// bundle. When `extracted` lies on another file system it is copied beside the bundle
// first. The bundle path is never left missing: an exchange where possible, otherwise
// rename steps with the previous bundle put back on failure.
Status replace_bundle(const std::filesystem::path& extracted, const std::filesystem::path& bundle);

}  // namespace corvane::bundle
