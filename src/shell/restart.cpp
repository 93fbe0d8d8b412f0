#include "corvane/shell/restart.h"

#include <string>

#include "corvane/bundle/info_plist.h"

namespace corvane::shell {

Result<std::filesystem::path> restart_executable(const std::filesystem::path& executable) {
  const std::filesystem::path macos = executable.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  const bool in_bundle = macos.filename() == "MacOS" && contents.filename() == "Contents" &&
                         bundle.extension() == ".app" && bundle.stem() != "";
  if (!in_bundle) return executable;
  auto plist = bundle::read_info_plist(bundle);
  if (!plist) return plist.error();
  const auto name = plist->string(bundle::kBundleExecutableKey);
  if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
      *name == "..") {
    return make_error("the bundle's Info.plist names no executable: " + bundle.string());
  }
  return macos / *name;
}

}  // namespace corvane::shell
