#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "corvane/unique_fd.h"
#include "file_tree.h"

namespace corvane::bundle {
namespace {

constexpr std::size_t kUniqueLength = 6;  // mkdtemp()'s XXXXXX

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_own_temp_name(std::string_view file_name, std::string_view bundle_name) {
  return is_temp_name(file_name, bundle_name, kUpdateTag) ||
         is_temp_name(file_name, bundle_name, kPreviousTag);
}

// The entries of the folder open at `folder_fd` that `wanted` picks, by name.
template <typename Wanted>
std::vector<std::string> entries_named(int folder_fd, const Wanted& wanted) {
  std::vector<std::string> names;
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);  // owns the descriptor from here on
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (wanted(std::string_view(entry->d_name))) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

std::string temp_prefix(std::string_view bundle_name, std::string_view tag) {
  return "." + std::string(bundle_name) + std::string(tag);
}

bool is_temp_name(std::string_view file_name, std::string_view bundle_name, std::string_view tag) {
  const std::string prefix = temp_prefix(bundle_name, tag);
  // For "App.app" and ".update-" the prefix has 1 + 7 + 8 = 16 characters, so only names of
  // exactly 22 go on to the character check.
  if (bundle_name.empty() || file_name.size() != prefix.size() + kUniqueLength ||
      !file_name.starts_with(prefix)) {
    return false;
  }
  for (char c : file_name.substr(prefix.size())) {
    if (!is_letter_or_digit(c)) return false;
  }
  return true;
}

void remove_leftovers(const std::filesystem::path& bundle, const std::filesystem::path& keep) {
  // Without a bundle in place, a set-aside bundle may be the only copy of the program.
  struct stat installed {};
  if (::lstat(bundle.c_str(), &installed) != 0 || !S_ISDIR(installed.st_mode)) return;
  const std::string name = bundle.filename().string();
  UniqueFd parent(::open(bundle.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return;
  const std::vector<std::string> leftovers =
      entries_named(parent.get(), [&](std::string_view entry_name) {
        return is_own_temp_name(entry_name, name) && bundle.parent_path() / entry_name != keep;
      });
  for (const auto& leftover : leftovers) {
    struct stat status {};
    if (::fstatat(parent.get(), leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    (void)remove_tree_at(parent.get(), leftover);
  }
}

void remove_temporary_leftovers(std::string_view bundle_name,
                                const std::filesystem::path& temp_root) {
  UniqueFd root(::open(temp_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return;
  // The names are taken first: a folder made after this look is never touched.
  const std::vector<std::string> leftovers = entries_named(
      root.get(),
      [&](std::string_view entry_name) { return is_own_temp_name(entry_name, bundle_name); });
  const uid_t user = ::geteuid();
  for (const auto& leftover : leftovers) {
    // The temporary folder is everybody's: a link there may point anywhere, and a folder
    // of that name may be another user's.
    struct stat status {};
    if (::fstatat(root.get(), leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != user) {
      continue;
    }
    (void)remove_tree_at(root.get(), leftover);
  }
}

}  // namespace corvane::bundle
