/*
 * Fills one process-wide table of libarchive function pointers on first use and hands out a
 * pointer to it. archive_library() keeps whatever load() returned, a failure included, so a
 * library that could not be loaded is not tried again until the process restarts.
 */
#include "archive_library.h"

#include <string>

#include "corvane/shared_library.h"

namespace corvane::bundle {
namespace {

// libarchive's ABI name: the one the development package's libarchive.so points to.
constexpr const char* kLibraryName = "libarchive.so.13";

Result<const ArchiveLibrary*> load() {
  // Static because callers keep the returned pointer after this call ends.
  static ArchiveLibrary library;
  ArchiveLibrary& l = library;
  // Each pair ties a symbol name to the field that receives its address; a field added to
  // ArchiveLibrary without a pair here stays null.
  auto loaded = load_entry_points(
      kLibraryName, "libarchive", "unpacking an update", EntryPoint{"archive_read_new", l.read_new},
      EntryPoint{"archive_read_free", l.read_free},
      EntryPoint{"archive_read_support_format_tar", l.read_support_format_tar},
      EntryPoint{"archive_read_open", l.read_open},
      EntryPoint{"archive_read_next_header", l.read_next_header},
      EntryPoint{"archive_read_data_block", l.read_data_block},
      EntryPoint{"archive_error_string", l.error_string},
      EntryPoint{"archive_set_error", l.set_error},
      EntryPoint{"archive_entry_pathname", l.entry_pathname},
      EntryPoint{"archive_entry_perm", l.entry_perm},
      EntryPoint{"archive_entry_hardlink", l.entry_hardlink},
      EntryPoint{"archive_entry_filetype", l.entry_filetype},
      EntryPoint{"archive_entry_size", l.entry_size},
      EntryPoint{"archive_entry_symlink", l.entry_symlink});
  if (!loaded) return loaded.error();
  return &library;
}

}  // namespace

Result<const ArchiveLibrary*> archive_library() {
  static const Result<const ArchiveLibrary*> loaded = load();  // once, whichever thread comes first
  return loaded;
}

}  // namespace corvane::bundle
