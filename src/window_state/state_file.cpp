/*
 * Stores the window state as a small private file and reads it back, leaving path rules, bounded
 * reading and private writing to shared helpers and the text format to `parse` and `serialize`.
 * Loading turns each failure into none, while path and save failures go back to the caller.
 */
#include "corvane/window_state/state_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/private_files.h"
#include "corvane/small_file.h"
#include "corvane/state_folder.h"

namespace corvane::window_state {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "window-state.json";
// A state file is a few lines; anything much larger is not one.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

}  // namespace

Result<fs::path> state_file_path(const char* xdg_state_home, const char* home,
                                 std::string_view identifier) {
  auto folder = user_state_folder(xdg_state_home, home, identifier);
  if (!folder) return folder.error();
  return state_file_in(*folder);
}

fs::path state_file_in(const fs::path& state_folder) {
  return state_folder / kFileName;
}

std::optional<WindowState> load(const fs::path& file) {
  auto text = read_small_file(file, kLargestFile);
  // Both layers must hold before `**text`: the outer result can be an error, and the inner value
  // can be absent.
  if (!text || !*text) return std::nullopt;
  auto state = parse(**text);
  if (!state) return std::nullopt;
  return *state;
}

Status save(const fs::path& file, const WindowState& state) {
  return save_private_file(file, serialize(state));
}

}  // namespace corvane::window_state
