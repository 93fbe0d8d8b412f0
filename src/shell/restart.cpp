/*
 * Picks the executable to start again: inside an application bundle the bundle is asked for it,
 * elsewhere the given path comes back unchanged.
 */
#include "corvane/shell/restart.h"

#include "corvane/bundle/info_plist.h"

namespace corvane::shell {

Result<std::filesystem::path> restart_executable(const std::filesystem::path& executable) {
  const std::filesystem::path macos = executable.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  // /opt/A.app/Contents/MacOS/a gives the bundle /opt/A.app; only names are compared here, the
  // disk is not read.
  const bool in_bundle = macos.filename() == "MacOS" && contents.filename() == "Contents" &&
                         bundle.extension() == ".app" && bundle.stem() != "";
  if (!in_bundle) return executable;
  return bundle::bundle_executable(bundle);
}

}  // namespace corvane::shell
