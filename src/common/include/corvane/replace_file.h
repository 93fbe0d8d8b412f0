// Replacing a file's content in one step: the new content goes to a temporary file beside
// it, which is then renamed over it, so that a reader (or a crash) never sees half of it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

struct ReplaceFileOptions {
  // The permissions of a file that did not exist yet. A file that is there keeps its own,
  // unless `always_this_mode` is set.
  mode_t new_file_mode = 0644;
  bool always_this_mode = false;
  // A replaced file's new content always reaches the disk before the rename (a crash must
  // not leave it empty); a new file's only when this is set, as it costs a disk flush.
  bool sync_new_file = false;
};

// Writes `content` as the file at `path`, making its missing folders. A symbolic link is
// followed: the file it names is replaced, the link stays.
Status replace_file(const std::filesystem::path& path, std::string_view content,
                    const ReplaceFileOptions& options = {});

}  // namespace corvane
