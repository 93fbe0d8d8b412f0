// The program's own files, found from the executable's own path inside its application
// bundle (Corvane.app/Contents/MacOS/<program>, resources in Corvane.app/Contents/Resources/),
// never from the working directory, the environment or the search path.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

// The running executable's absolute path (read from /proc/self/exe).
Result<std::string> own_executable_path();

// The bundle's resource path for an executable at `executable` (an absolute path).
std::string bundle_resource_path(std::string_view executable, std::string_view name);

// The same for the running executable.
Result<std::string> own_bundle_resource_path(std::string_view name);

}  // namespace corvane
