// Where a download's bytes live while it runs and where the finished file goes. A
// download never replaces or removes a file that is already there: it is written to a
// temporary file of its own beside its destination and moved to the first free name when
// complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::downloads {

// The folder downloads go to: the user's Downloads folder when the desktop names one,
// otherwise the home folder.
std::string download_folder(const std::optional<std::string>& user_download_dir,
                            const std::string& home);

// Makes sure `folder` exists (made with mode 0700 where missing, parents included).
Status ensure_folder(const std::string& folder);

// Creates a new, empty temporary file in `folder` for a download to be saved as `name`: a
// hidden name of its own that did not exist before (created exclusively, readable by the
// user alone). Returns its path.
Result<std::string> create_temporary_file(const std::string& folder, std::string_view name);

// Moves the finished temporary file to `folder` under `name`, or under the first free
// numbered variant of it, without ever replacing an existing file (also when another
// program creates one at the same moment). The data is flushed to the disk first, and the
// file gets the mode the user's umask gives a new file.
// Returns the final path; on failure the temporary file is left where it was.
Result<std::string> move_into_place(const std::string& temporary_path, const std::string& folder,
                                    std::string_view name);

// Removes a download's own temporary file; a file that is already gone is no error.
void remove_temporary_file(const std::string& temporary_path);

}  // namespace corvane::downloads
