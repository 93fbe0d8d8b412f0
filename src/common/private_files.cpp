/*
 * Creates the user's private folders and files and tightens the modes of existing ones. Saving a
 * file first passes its folder through make_private_folder(), which creates it if needed and then
 * checks and sets its mode, and only then replaces the file. The tree walk works by itself and
 * reports nothing, while the other operations return the first failure.
 */
#include "corvane/private_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "corvane/os_error.h"
#include "corvane/replace_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link is refused as not a folder, even when it points to one.
Status tighten(const std::string& path, mode_t wanted) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return os_error("cannot read " + path, errno);
  }
  if (!S_ISDIR(info.st_mode)) return make_error(path + " is not a folder");
  // The mask 07777 takes in the set-id and sticky bits, so 02700 also counts as different from
  // 0700 and is reset.
  if ((info.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0) {
    return os_error("cannot make " + path + " private", errno);
  }
  return {};
}

}  // namespace

Status make_private_folder(const std::string& folder) {
  if (folder.empty()) return make_error("no folder to make private");
  std::error_code error;
  const fs::path path(folder);
  // The link itself is looked at: a dangling one counts as existing and is then refused by
  // tighten().
  if (!fs::exists(fs::symlink_status(path, error))) {
    // mkdir applies the umask: the mode is set exactly afterwards.
    ScopedUmask private_mask(077);
    fs::create_directories(path, error);
    if (error) return make_error("cannot create " + folder + ": " + error.message());
  }
  return tighten(folder, kPrivateFolderMode);
}

Status save_private_file(const fs::path& file, std::string_view content) {
  if (auto folder = make_private_folder(file.parent_path()); !folder) return folder;
  return replace_file(
      file, content,
      ReplaceFileOptions{
          .new_file_mode = kPrivateFileMode, .always_this_mode = true, .sync_new_file = true});
}

void make_tree_private(const std::string& folder) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      // The loop stops on a set error, so one unreadable entry must not leave it behind.
      error.clear();
      continue;
    }
    // Zero marks an entry to leave alone; neither wanted mode is zero.
    const mode_t wanted = fs::is_directory(status)      ? kPrivateFolderMode
                          : fs::is_regular_file(status) ? kPrivateFileMode
                                                        : 0;
    if (wanted == 0) continue;  // links and anything else stay as they are
    const auto current = static_cast<mode_t>(status.permissions()) & 07777;
    if (current != wanted) (void)::chmod(it->path().c_str(), wanted);
  }
}

mode_t user_file_mode() {
  // The kernel shows the mask here; umask() could only read it by changing it for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value is octal text: 0022 gives 0666 & ~022 = 0644.
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  // Reached only when no Umask line was found.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
  ::umask(previous_);
}

}  // namespace corvane
