#include "owned_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "corvane/os_error.h"

namespace corvane::bundle {

Status check_owned_path(const std::filesystem::path& path, uid_t owner,
                        const std::filesystem::path& from) {
  if (!path.is_absolute() || path.lexically_normal() != path) {
    return make_error(path.string() + " is not an absolute, normal path");
  }
  const std::filesystem::path below = path.lexically_relative(from);
  if (below.empty() || *below.begin() == "..") {
    return make_error(path.string() + " does not lie below " + from.string());
  }
  std::filesystem::path step = from;
  auto check = [owner](const std::filesystem::path& at) -> Status {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) return os_error("Could not read " + at.string(), errno);
    if (S_ISLNK(status.st_mode)) return make_error(at.string() + " is a symbolic link");
    if (status.st_uid != owner && status.st_uid != 0) {
      return make_error(at.string() + " is not owned by user " + std::to_string(owner));
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return make_error(at.string() + " is writable by others than its owner");
    }
    return {};
  };
  if (auto root = check(step); !root) return root;
  for (const auto& part : below) {
    if (part == ".") continue;
    step /= part;
    if (auto checked = check(step); !checked) return checked;
  }
  return {};
}

}  // namespace corvane::bundle
