/*
 * Keeps bytes in an anonymous memfd that is filled by append(), read by offset and finally frozen
 * by seal(). Appending uses the descriptor's own file position, while read() passes its offset to
 * the kernel and leaves that position alone. Calls interrupted by a signal are retried. Sealing
 * comes last, as the kernel refuses every write after it.
 */
#include "corvane/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "corvane/os_error.h"

namespace corvane {

Result<MemoryFile> MemoryFile::create(const char* name) {
  UniqueFd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return os_error("Could not make a memory file", errno);
  return MemoryFile(std::move(fd));
}

Status MemoryFile::append(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error("Could not add to a memory file", errno);
    }
    // write() may take fewer bytes than asked: size_ counts what was taken, and the loop goes on
    // with the rest.
    size_ += static_cast<std::size_t>(written);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::size_t> MemoryFile::read(std::size_t offset, std::span<std::byte> into) const {
  std::size_t done = 0;
  // The file's own end, not size_: a reader on another thread may read what is already
  // written while the writer appends more.
  while (done < into.size()) {
    const ssize_t got = ::pread(fd_.get(), into.data() + done, into.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("Could not read a memory file", errno);
    }
    // End of file: the caller gets a count smaller than into.size(), not an error.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

Status MemoryFile::seal() {
  // F_SEAL_SEAL also locks the set of seals itself, so none can be added later.
  if (::fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) !=
      0) {
    return os_error("Could not seal a memory file", errno);
  }
  return {};
}

}  // namespace corvane
