/*
 * Writes the new content to a temporary file in the target's folder, gives it its final mode,
 * flushes it if needed, and renames it over the target. The target is untouched until the rename,
 * so a failure before that leaves the old content in place. Failures after the temporary file is
 * made also remove it.
 */
#include "corvane/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "corvane/os_error.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

}  // namespace

Status replace_file(const fs::path& requested, std::string_view content,
                    const ReplaceFileOptions& options) {
  std::error_code error;
  fs::path path = requested;
  // rename() would replace the link itself, so the path is first resolved to the file that the
  // link names.
  if (fs::is_symlink(requested, error)) {
    path = fs::weakly_canonical(requested, error);
    if (error) return make_error("cannot follow " + requested.string() + ": " + error.message());
  }
  fs::create_directories(path.parent_path(), error);
  if (error)
    return make_error("cannot make " + path.parent_path().string() + ": " + error.message());

  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  const mode_t mode =
      replacing && !options.always_this_mode ? (existing.st_mode & 07777) : options.new_file_mode;
  const bool sync = replacing || options.sync_new_file;

  // In the same folder, and so normally on the same file system, which rename() requires.
  std::string temporary = path.string() + ".XXXXXX";
  // mkostemp() writes the chosen name over the X's in `temporary`, which the later unlink and
  // rename rely on.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return os_error("cannot write beside " + path.string(), errno);
  // The code is passed in because close() and unlink() may change errno before the message is
  // built.
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return os_error("cannot write " + path.string(), code);
  };
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // fchmod() ignores the umask, so the mode is exact; it comes before the flush and the rename, so
  // the file never appears under its final name with mkostemp()'s 0600.
  if (::fchmod(fd, mode) != 0 || (sync && ::fsync(fd) != 0)) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return os_error("cannot write " + path.string(), code);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return os_error("cannot write " + path.string(), code);
  }
  return {};
}

}  // namespace corvane
