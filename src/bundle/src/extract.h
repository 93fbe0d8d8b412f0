// Unpacking of an update package (gzip-compressed tar) into a folder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

#include "corvane/memory_file.h"
#include "corvane/result.h"

namespace corvane::bundle {

// Size of the slices in which the package bytes are read and handed to the gzip decoder,
// and of the decoded blocks handed to the tar reader.
inline constexpr std::size_t kReadBlockSize = 32 * 1024;

struct Unpacked {
  // Permission bits of the archive's top-level folder entry, when it has one.
  std::optional<mode_t> root_mode;
};

// Unpacks the package into the folder open at `root_fd`, entry by entry as they are read.
// Every entry must lie under one top-level folder, whose name is dropped; the rest of the
// path is taken relative to the folder. A second top-level name or a file at the top
// level fails the unpacking. Nothing is ever written outside the folder: an entry whose
// path is absolute or steps to a parent, whose folder chain passes through a symbolic
// link or a file, or a hard link whose target is not inside, fails the unpacking. Device,
// FIFO and socket entries are skipped; permission bits are masked by kBundleModeMask.
Result<Unpacked> unpack_package(const MemoryFile& tar_gz, int root_fd);

}  // namespace corvane::bundle
