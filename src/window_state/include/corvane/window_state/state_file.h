// The file that holds the window state: $XDG_STATE_HOME/<identifier>/window-state.json
// (~/.local/state when XDG_STATE_HOME is unset), in a folder only the user may enter.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "corvane/result.h"
#include "corvane/window_state/window_state.h"

namespace corvane::window_state {

// The file's path from the values of XDG_STATE_HOME and HOME (nullptr when unset); a
// relative XDG_STATE_HOME is ignored, as the base-directory rules say. An error when
// there is no absolute folder to use.
Result<std::filesystem::path> state_file_path(const char* xdg_state_home, const char* home,
                                              std::string_view identifier);
// The file in the program's state folder (see corvane/state_folder.h).
std::filesystem::path state_file_in(const std::filesystem::path& state_folder);

// The saved state; none when the file is missing, unreadable or malformed (the program
// then starts with its defaults and the next save replaces the file).
std::optional<WindowState> load(const std::filesystem::path& file);

// Writes the state in one step (a temporary file beside it, flushed, renamed over it),
// readable by the user alone, in a folder made with mode 0700 when missing.
Status save(const std::filesystem::path& file, const WindowState& state);

}  // namespace corvane::window_state
