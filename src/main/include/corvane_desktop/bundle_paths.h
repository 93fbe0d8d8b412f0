// Files the program ships inside its own bundle, found from the executable's own path
// (Corvane.app/Contents/MacOS/<program> -> Corvane.app/Contents/Resources/<name>), never
// from the working directory, the environment or the search path.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane_desktop {

// The bundle's resource path for an executable at `executable` (an absolute path).
std::string bundle_resource_path(std::string_view executable, std::string_view name);

// The same for the running executable (read from /proc/self/exe).
corvane::Result<std::string> own_bundle_resource_path(std::string_view name);

// The battery report helper inside the bundle.
inline constexpr std::string_view kReportToolName = "pmset";

}  // namespace corvane_desktop
