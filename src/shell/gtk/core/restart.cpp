/*
 * Picks the path to start again: the main executable of the bundle around the given one, or that
 * same path.
 */
#include "corvane/shell/gtk/core/restart.h"

#include "corvane/bundle/info_plist.h"
#include "corvane/bundle_paths.h"

namespace corvane::shell {

Result<std::filesystem::path> restart_executable(const std::filesystem::path& executable) {
  const auto bundle = bundle_of_executable(executable);
  if (!bundle) return executable;
  return bundle::bundle_executable(*bundle);
}

}  // namespace corvane::shell
