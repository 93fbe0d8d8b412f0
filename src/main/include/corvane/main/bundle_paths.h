// Files the program ships inside its own bundle (see corvane/bundle_paths.h).
#pragma once

#include <string_view>

#include "corvane/bundle_paths.h"

namespace corvane::main {

using corvane::bundle_resource_path;

// The battery report helper inside the bundle.
inline constexpr std::string_view kReportToolName = "pmset";

}  // namespace corvane::main
