/*
 * Builds and recognises the names of the installer's temporary folders, and sweeps stale ones from
 * beside a bundle. The sweep gathers matching names from the parent folder first and deletes only
 * after the listing is closed, so the folder does not change while it is being read. Failures are
 * silent: they end the sweep or skip one entry.
 */
#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "corvane/unique_fd.h"
#include "file_tree.h"

namespace corvane::bundle {
namespace {

constexpr std::size_t kUniqueLength = 6;  // mkdtemp()'s XXXXXX

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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
  std::vector<std::string> leftovers;
  {
    // closedir() also closes the stream's descriptor, so the listing gets its own and `parent`
    // stays open for the removals below.
    DIR* dir = ::fdopendir(::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view entry_name = entry->d_name;
      // `keep` is compared as path text, so it is spared only when spelled with the same parent as
      // `bundle`.
      if ((is_temp_name(entry_name, name, kUpdateTag) ||
           is_temp_name(entry_name, name, kPreviousTag)) &&
          bundle.parent_path() / entry_name != keep) {
        leftovers.emplace_back(entry_name);
      }
    }
    ::closedir(dir);
  }
  for (const auto& leftover : leftovers) {
    struct stat status {};
    if (::fstatat(parent.get(), leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    (void)remove_tree_at(parent.get(), leftover);
  }
}

}  // namespace corvane::bundle
