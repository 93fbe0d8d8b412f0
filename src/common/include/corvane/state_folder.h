// The program's folder for what it keeps about the user's session (the window's size, the
// state of an update): $XDG_STATE_HOME/<identifier>, or ~/.local/state/<identifier>.
#pragma once

#include <filesystem>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

// The folder from the values of XDG_STATE_HOME and HOME (nullptr when unset); a relative
// XDG_STATE_HOME is ignored, as the base-directory rules say. An error when there is no
// absolute folder to use, or the identifier is not a folder name.
Result<std::filesystem::path> user_state_folder(const char* xdg_state_home, const char* home,
                                                std::string_view identifier);

// The same from the process's environment.
Result<std::filesystem::path> user_state_folder(std::string_view identifier);

}  // namespace corvane
