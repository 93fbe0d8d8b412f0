// What the program keeps for the user (website data, caches, its state) is the user's
// alone: its folders are 0700 and their files 0600, whatever the umask, and folders left
// wider by an earlier version are tightened.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Makes `folder` (and any missing parent, 0700 like it) exist with mode 0700; an existing
// folder with a wider mode is tightened. Fails when it cannot be made or is not a folder.
Status make_private_folder(const std::string& folder);

// Writes one of the files the program keeps for the user (the window's state, an update's
// trial): its folder is made private first, the file is replaced in one step and is 0600
// whatever it was before, and its content is on the disk when this returns.
Status save_private_file(const std::filesystem::path& file, std::string_view content);

// Tightens everything below `folder` (which must be private already): folders to 0700,
// regular files to 0600. Links are not followed and left as they are; what cannot be
// changed is skipped. Meant for a worker thread: a large cache takes a while.
void make_tree_private(const std::string& folder);

// The mode a new file of the user's gets under the process's file-creation mask (0666
// less the mask), read without changing the mask.
mode_t user_file_mode();

// Sets the process's file-creation mask for as long as it lives, and puts the previous
// one back. The mask is the whole process's: only for moments in which nothing else of
// the program creates files that the user shares (the start of a helper process, say).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace corvane
