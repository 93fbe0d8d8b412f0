#include "file_tree.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "os_error.h"

namespace corvane::bundle {
namespace {

// Adds the owner's write and search permission to every folder below `path` (links are
// not followed), so that their contents can be removed.
void open_up_folders(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::is_directory(status)) return;
  ::chmod(path.c_str(), (static_cast<mode_t>(status.permissions()) & 07777) | S_IRWXU);
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    open_up_folders(it->path());
  }
}

}  // namespace

Status remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (!ec) return {};
  open_up_folders(path);
  ec.clear();
  std::filesystem::remove_all(path, ec);
  if (ec) return os_error("Could not remove " + path.string(), ec.value());
  return {};
}

Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::map<std::pair<dev_t, ino_t>, std::filesystem::path> copied;  // first copy of each file
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path source = it->path();
    const std::filesystem::path target = to / source.lexically_relative(from);
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0)
      return os_error("Could not read " + source.string(), errno);
    if (S_ISDIR(status.st_mode)) {
      if (::mkdir(target.c_str(), 0700) != 0 ||
          ::chmod(target.c_str(), status.st_mode & 0777) != 0) {
        return os_error("Could not create " + target.string(), errno);
      }
    } else if (S_ISLNK(status.st_mode)) {
      std::filesystem::copy_symlink(source, target, ec);
    } else if (S_ISREG(status.st_mode)) {
      const auto key = std::make_pair(status.st_dev, status.st_ino);
      if (const auto first = copied.find(key); first != copied.end()) {
        std::filesystem::create_hard_link(first->second, target, ec);
      } else {
        std::filesystem::copy_file(source, target, ec);
        if (status.st_nlink > 1) copied.emplace(key, target);
      }
    }
    if (ec) return os_error("Could not copy " + source.string(), ec.value());
  }
  if (ec) return os_error("Could not read " + from.string(), ec.value());
  return {};
}

Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent,
                                               const std::string& prefix, int* error_number) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    if (error_number) *error_number = errno;
    return os_error("Could not create a temporary folder in " + parent.string(), errno);
  }
  return std::filesystem::path(buffer.data());
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) (void)remove_tree(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) (void)remove_tree(path_);
}

}  // namespace corvane::bundle
