// Whole-tree file operations the installer needs.
#pragma once

#include <filesystem>
#include <string>

#include "corvane/result.h"

namespace corvane::bundle {

// Removes `path` with everything below it, never following links. Folders that lack the
// owner's write permission (a read-only folder inside a bundle) are opened up first.
// A path that does not exist is not an error.
Status remove_tree(const std::filesystem::path& path);

// Copies the contents of the folder `from` into the existing folder `to`: folders and
// files with their permission bits, links as links, and files that are hard links of one
// another again as hard links.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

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
