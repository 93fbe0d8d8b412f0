// What a restart of the program starts.
#pragma once

#include <filesystem>

#include "corvane/result.h"

namespace corvane::shell {

// The executable a restart starts, for the program started from `executable`: when it
// lies in the Contents/MacOS folder of a <Name>.app bundle, the executable in that folder
// that the bundle's Contents/Info.plist names as CFBundleExecutable, read now (an update
// may have brought another name); otherwise `executable` itself. Fails when the bundle's
// Info.plist cannot be read or names no executable there.
Result<std::filesystem::path> restart_executable(const std::filesystem::path& executable);

}  // namespace corvane::shell
