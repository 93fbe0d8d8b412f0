// libarchive, loaded the first time an update package is unpacked rather than when the
// program starts: linked directly, it and the libraries it pulls in (ACL, nettle) were
// mapped and relocated at every start, for a reader needed only while installing.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "corvane/result.h"

namespace corvane::bundle {

// The entry points the unpacker uses, with libarchive's own signatures.
struct ArchiveLibrary {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
  decltype(&::archive_read_open) read_open = nullptr;
  decltype(&::archive_read_next_header) read_next_header = nullptr;
  decltype(&::archive_read_data_block) read_data_block = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_set_error) set_error = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_perm) entry_perm = nullptr;
  decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;
  decltype(&::archive_entry_symlink) entry_symlink = nullptr;
};

// Loads libarchive once for the whole process (any thread may be first); later calls
// return the same library, or the same error.
Result<const ArchiveLibrary*> archive_library();

}  // namespace corvane::bundle
