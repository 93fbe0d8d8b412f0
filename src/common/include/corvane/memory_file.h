// Bytes held in memory in an anonymous file rather than in the process's own pages.
#pragma once

#include <cstddef>
#include <span>

#include "corvane/result.h"
#include "corvane/unique_fd.h"

namespace corvane {

// A growing run of bytes kept by the kernel in an anonymous memory file (memfd): nothing
// of it is on a disk, and it goes with the last descriptor. It is written with write(2)
// and read back with pread(2), never mapped. That is the point of it for large data that
// is written once and read through in order (a downloaded package): the kernel copies the
// bytes into its own pages without a page fault per 4 KiB of the process's memory, which
// on a virtual machine cost more than receiving the bytes; a reader copies slices into a
// small buffer of its own that stays in the cache.
class MemoryFile {
 public:
  // `name` shows in /proc/PID/fd; it need not be unique.
  static Result<MemoryFile> create(const char* name);
  // One thread appends; others may read() at the same time what it has already appended.
  Status append(std::span<const std::byte> bytes);
  // The bytes appended, on the appending thread.
  std::size_t size() const { return size_; }
  // Copies the bytes from `offset` into `into`: as many as fit, fewer only at the end.
  Result<std::size_t> read(std::size_t offset, std::span<std::byte> into) const;
  // Makes the content final: later writes, growth and shrinking fail for every holder of
  // the file, so that what a reader checked stays what the next reader gets.
  Status seal();

 private:
  explicit MemoryFile(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  std::size_t size_ = 0;
};

}  // namespace corvane
