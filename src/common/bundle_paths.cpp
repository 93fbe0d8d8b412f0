#include "corvane/bundle_paths.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "corvane/os_error.h"

namespace corvane {
namespace {

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash);
}

}  // namespace

Result<std::string> own_executable_path() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    return os_error("the program's own path cannot be read", errno);
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string bundle_resource_path(std::string_view executable, std::string_view name) {
  const std::string_view contents = parent_of(parent_of(executable));
  return std::string(contents) + "/Resources/" + std::string(name);
}

Result<std::string> own_bundle_resource_path(std::string_view name) {
  auto executable = own_executable_path();
  if (!executable) return executable.error();
  return bundle_resource_path(*executable, name);
}

}  // namespace corvane
