#include "corvane/downloads/placement.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvane/downloads/file_name.h"
#include "corvane/os_error.h"
#include "corvane/private_files.h"

namespace corvane::downloads {
namespace {

// How many numbered variants are tried before a download gives up on its folder.
constexpr unsigned kMaxVariants = 9999;

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only uniqueness matters here, and O_EXCL keeps it even when a name repeats.
    const auto fallback =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::memcpy(bytes, &fallback, sizeof bytes);
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return suffix;
}

Status flush_to_disk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error("cannot open " + path, errno);
  const int result = fsync(fd);
  const int error = errno;
  close(fd);
  if (result != 0) return os_error("cannot write " + path + " to the disk", error);
  return {};
}

// The new name itself reaches the disk with its folder; a failure here loses nothing
// that is not already safe, so it is not reported.
void flush_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Renames `from` to `to` only when `to` does not exist. File systems without
// RENAME_NOREPLACE get a hard link and an unlink, which refuses an existing name too.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

std::string download_folder(const std::optional<std::string>& user_download_dir,
                            const std::string& home) {
  if (user_download_dir && !user_download_dir->empty()) return *user_download_dir;
  return home;
}

Status ensure_folder(const std::string& folder) {
  if (folder.empty()) return make_error("no folder to save downloads in");
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return make_error(folder + " is not a folder");
  }
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return os_error("cannot create " + part, errno);
    if (slash == std::string::npos) break;
  }
  return {};
}

Result<std::string> create_temporary_file(const std::string& folder, std::string_view name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        join(folder, "." + std::string(name) + "." + random_suffix() + ".part");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return os_error("cannot create a file in " + folder, errno);
  }
  return make_error("cannot create a file in " + folder + ": every name tried was taken");
}

Result<std::string> move_into_place(const std::string& temporary_path, const std::string& folder,
                                    std::string_view name) {
  if (auto flushed = flush_to_disk(temporary_path); !flushed) return flushed.error();
  // Private while it was being written; saved, it is a file of the user's like any other.
  if (chmod(temporary_path.c_str(), user_file_mode()) != 0)
    return os_error("cannot save " + temporary_path, errno);
  for (unsigned n = 0; n <= kMaxVariants; ++n) {
    const std::string destination = join(folder, numbered_file_name(name, n));
    const int error = rename_no_replace(temporary_path, destination);
    if (error == 0) {
      flush_folder(folder);
      return destination;
    }
    if (error != EEXIST) return os_error("cannot save " + destination, error);
  }
  return make_error("cannot save " + std::string(name) + " in " + folder +
                    ": every numbered name is taken");
}

void remove_temporary_file(const std::string& temporary_path) {
  if (!temporary_path.empty()) unlink(temporary_path.c_str());
}

}  // namespace corvane::downloads
