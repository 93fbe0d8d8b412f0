// Whole-tree file operations the installer and its privileged helper need. Every walk goes
// from folder to folder by open descriptors and never follows a symbolic link, so that a
// tree someone else may change meanwhile (the helper runs as root over a tree a user made)
// cannot steer an operation outside it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "corvane/result.h"

namespace corvane::bundle {

// The permission bits a file or folder of an installed bundle may carry: nobody but its
// owner may write it, and set-id and sticky bits are dropped.
inline constexpr mode_t kBundleModeMask = 0755;

// Removes `path` with everything below it, never following links. Folders that lack the
// owner's permissions (a read-only folder inside a bundle) are opened up first. A path
// that does not exist is not an error.
Status remove_tree(const std::filesystem::path& path);

// The same for the entry `name` of the folder open at `parent_fd`.
Status remove_tree_at(int parent_fd, const std::string& name);

// Copies the contents of the folder `from` into the existing, empty folder `to`: folders
// and files with their permission bits, links as links, and files that are hard links of
// one another again as hard links. Devices, FIFOs and sockets are left out.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the folder open at `root_fd` and everything below it the owner `owner`:`group`,
// and takes away what kBundleModeMask does not allow. A device, FIFO or socket in the
// tree fails it.
Status take_over_tree(int root_fd, uid_t owner, gid_t group);

// Writes everything pending on the file system of `fd` to the disk.
Status sync_file_system(int fd, const std::string& what);

// Writes the entries of the folder `folder` (a rename in it) to the disk.
Status sync_folder(const std::filesystem::path& folder);

// Makes a new, empty folder `<parent>/<prefix>XXXXXX` (mode 0700). On failure the
// system's error number is stored in `error_number` when given.
Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent,
                                               const std::string& prefix,
                                               int* error_number = nullptr);

// Owns a temporary folder and removes it with its contents when dropped, unless kept.
class TempFolder {
 public:
  TempFolder() = default;
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  // Stops owning the folder; it stays on disk.
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::bundle
