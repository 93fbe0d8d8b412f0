/*
 * Picks the base folder from two environment values and appends the identifier. It only computes
 * the path and creates nothing.
 */
#include "corvane/state_folder.h"

#include <cstdlib>

namespace corvane {
namespace {

// An empty value fails this test as nullptr does, so an empty XDG_STATE_HOME falls back to HOME.
bool is_absolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

}  // namespace

Result<std::filesystem::path> user_state_folder(const char* xdg_state_home, const char* home,
                                                std::string_view identifier) {
  // Appending an identifier that starts with '/' would replace the base altogether, and ".." would
  // step out of it.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos) {
    return make_error("the application identifier is not a folder name");
  }
  std::filesystem::path base;
  if (is_absolute(xdg_state_home)) {
    base = xdg_state_home;
  } else if (is_absolute(home)) {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return make_error("the user has no home folder");
  }
  return base / identifier;
}

Result<std::filesystem::path> user_state_folder(std::string_view identifier) {
  return user_state_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), identifier);
}

}  // namespace corvane
