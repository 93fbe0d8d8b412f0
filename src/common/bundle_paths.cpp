#include "corvane/bundle_paths.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "corvane/os_error.h"

namespace corvane {

bool is_bundle_name(std::string_view name) {
  // The strict comparison refuses a bare ".app", since 4 > 4 is false.
  return name.size() > kBundleSuffix.size() && name.ends_with(kBundleSuffix);
}

std::optional<std::filesystem::path> bundle_of_executable(const std::filesystem::path& executable) {
  // Only the executable's own folder counts: "Contents/MacOS" higher up, or a helper
  // deeper inside a bundle, is not a bundle's program.
  const std::filesystem::path path = executable.lexically_normal();
  const std::filesystem::path executables = path.parent_path();
  const std::filesystem::path contents = executables.parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  // "/opt/A.app/Contents/MacOS/run" yields "/opt/A.app". With a trailing slash parent_path would
  // still give the MacOS folder, so has_filename is what rejects that form.
  const bool in_bundle = path.has_filename() && executables.filename() == kBundleExecutables &&
                         contents.filename() == kBundleContents &&
                         is_bundle_name(bundle.filename().string());
  if (!in_bundle) return std::nullopt;
  return bundle;
}

std::filesystem::path executable_in_bundle(const std::filesystem::path& bundle,
                                           std::string_view name) {
  return bundle / kBundleContents / kBundleExecutables / name;
}

std::filesystem::path resource_in_bundle(const std::filesystem::path& bundle,
                                         std::string_view name) {
  return bundle / kBundleContents / kBundleResources / name;
}

Result<std::string> own_executable_path() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    return os_error("the program's own path cannot be read", errno);
  }
  // readlink writes no terminating zero, so the returned length sets the string's end.
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::filesystem::path resources_beside(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / kBundleResources;
}

std::string bundle_resource_path(std::string_view executable, std::string_view name) {
  return (resources_beside(executable) / name).string();
}

}  // namespace corvane
