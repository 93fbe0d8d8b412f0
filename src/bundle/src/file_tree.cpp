/*
 * Removes, copies and re-owns whole folder trees by recursion, and adds flushing to disk and a
 * self-deleting temporary folder. A walk lists a folder in full with entry_names(), then opens its
 * subfolders one name at a time relative to the open parent, so a link put in a folder's place
 * makes the open fail. The first error ends the walk and is handed up through the callers; what
 * was done by then is not undone. The depth count starts at 0 and bounds both the recursion and
 * the open descriptors.
 */
#include "file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "corvane/os_error.h"
#include "corvane/unique_fd.h"

namespace corvane::bundle {
namespace {

// Each level of a walk holds one open folder; far deeper than any bundle, far below the
// descriptor limit.
constexpr int kMaxDepth = 256;
// O_NOFOLLOW guards the last path component only, which is enough in a walk because it opens a
// single name below an open parent. O_DIRECTORY makes the open fail on anything that is not a
// folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Error too_deep(const std::string& shown) {
  return make_error(shown + " is nested too deeply");
}

// The joined path serves error messages only. It may begin with a label such as "the new app" and
// must not be used to open anything.
std::string below(const std::string& shown, const std::string& name) {
  return shown + "/" + name;
}

// The names in the folder open at `folder_fd`, without "." and "..".
Result<std::vector<std::string>> entry_names(int folder_fd, const std::string& shown) {
  // A descriptor of its own: closedir() closes it, and reading moves only its offset.
  const int own = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The names are gathered before the caller acts on them, so removing entries during the walk
  // cannot disturb a readdir() still in progress.
  if (own < 0) return os_error("Could not read " + shown, errno);
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    // Saved first, since close() may overwrite errno. A failed fdopendir() has not taken the
    // descriptor, so it is still ours to close.
    const int error_number = errno;
    ::close(own);
    return os_error("Could not read " + shown, error_number);
  }
  std::vector<std::string> names;
  // readdir() returns null both at the end and on an error; errno tells them apart only if it was
  // zero before the call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    // Cleared again because growing the vector or the string may have set errno.
    errno = 0;
  }
  const int error_number = errno;
  ::closedir(dir);
  if (error_number != 0) return os_error("Could not read " + shown, error_number);
  return names;
}

// Depth first: a folder's entries go before the folder itself, since a folder with contents cannot
// be removed. An entry that has already vanished counts as removed, here and at both unlinkat()
// calls.
Status remove_entry(int parent_fd, const std::string& name, const std::string& shown, int depth) {
  struct stat status {};
  if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return os_error("Could not remove " + shown, errno);
  }
  // Anything but a folder is unlinked by name. For a symbolic link that removes the link and
  // leaves its target alone.
  if (!S_ISDIR(status.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return os_error("Could not remove " + shown, errno);
    }
    return {};
  }
  if (depth > kMaxDepth) return too_deep(shown);
  UniqueFd folder(::openat(parent_fd, name.c_str(), kFolderFlags));
  if (!folder.valid() && errno == EACCES) {
    // One of our own folders without read permission.
    (void)::fchmodat(parent_fd, name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
    // `status` still holds the mode from before this change, so the test below applies too. A
    // folder of mode 0055 becomes 0700 here and 0055 | 0700 = 0755 there.
    folder = UniqueFd(::openat(parent_fd, name.c_str(), kFolderFlags));
  }
  if (!folder.valid()) return os_error("Could not remove " + shown, errno);
  // A read-only folder of our own (the bundle may have some) must be writable to empty.
  if ((status.st_mode & S_IRWXU) != S_IRWXU) {
    (void)::fchmod(folder.get(), (status.st_mode & 07777) | S_IRWXU);
  }
  // Reading comes after the mode change: opening "." in the folder needs search permission, and
  // unlinking its entries needs write permission as well.
  auto names = entry_names(folder.get(), shown);
  if (!names) return names.error();
  for (const auto& entry : *names) {
    if (auto removed = remove_entry(folder.get(), entry, below(shown, entry), depth + 1);
        !removed) {
      return removed;
    }
  }
  folder.reset();
  // An entry added by someone else after the listing leaves the folder non-empty, and the removal
  // then fails instead of taking the entry along.
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return os_error("Could not remove " + shown, errno);
  }
  return {};
}

// Copies from the current offset of `from` to its end. Both descriptors stay open and belong to
// the caller.
Status copy_bytes(int from, int to, const std::string& shown) {
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("Could not read " + shown, errno);
    }
    if (got == 0) return {};
    const char* data = block.data();
    auto left = static_cast<std::size_t>(got);
    // write() may take fewer bytes than offered, so the rest is offered again: of 65536 bytes with
    // 40000 written, `data` moves on by 40000 and 25536 are left.
    while (left > 0) {
      const ssize_t written = ::write(to, data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        return os_error("Could not write the copy of " + shown, errno);
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

// Copies one tree. The object must live for the whole walk, because first_copies_ carries what is
// known about hard links from one folder to the next.
class TreeCopier {
 public:
  // `to_path` names the folder open at `to_fd`; hard links are made by path below it.
  Status copy_folder(int from_fd, int to_fd, const std::filesystem::path& to_path,
                     const std::string& shown, int depth) {
    if (depth > kMaxDepth) return too_deep(shown);
    auto names = entry_names(from_fd, shown);
    if (!names) return names.error();
    for (const auto& name : *names) {
      if (auto copied = copy_entry(from_fd, to_fd, to_path, name, below(shown, name), depth);
          !copied) {
        return copied;
      }
    }
    return {};
  }

 private:
  Status copy_entry(int from_fd, int to_fd, const std::filesystem::path& to_path,
                    const std::string& name, const std::string& shown, int depth) {
    struct stat status {};
    if (::fstatat(from_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return os_error("Could not read " + shown, errno);
    }
    // The type found here only picks the method. The entry may change before it is opened, so the
    // folder and file methods open it without following links and take the mode from what they
    // opened.
    if (S_ISDIR(status.st_mode)) return copy_subfolder(from_fd, to_fd, to_path, name, shown, depth);
    if (S_ISREG(status.st_mode)) return copy_file(from_fd, to_fd, to_path, name, shown);
    if (S_ISLNK(status.st_mode)) return copy_link(from_fd, to_fd, name, shown, status);
    return {};  // devices, FIFOs and sockets have no place in a bundle
  }

  Status copy_subfolder(int from_fd, int to_fd, const std::filesystem::path& to_path,
                        const std::string& name, const std::string& shown, int depth) {
    UniqueFd from(::openat(from_fd, name.c_str(), kFolderFlags));
    if (!from.valid()) return os_error("Could not read " + shown, errno);
    struct stat status {};
    if (::fstat(from.get(), &status) != 0) return os_error("Could not read " + shown, errno);
    // Private until its contents are in; a read-only folder would refuse them.
    if (::mkdirat(to_fd, name.c_str(), S_IRWXU) != 0) {
      return os_error("Could not create the copy of " + shown, errno);
    }
    UniqueFd to(::openat(to_fd, name.c_str(), kFolderFlags));
    if (!to.valid()) return os_error("Could not create the copy of " + shown, errno);
    // The counterpart of copy_folder(): the two call each other, and the depth grows by one per
    // folder level.
    if (auto copied = copy_folder(from.get(), to.get(), to_path / name, shown, depth + 1);
        !copied) {
      return copied;
    }
    // Set last and on the descriptor, so the umask does not alter it. Set-id and sticky bits are
    // dropped: 02775 becomes 0775.
    if (::fchmod(to.get(), status.st_mode & 0777) != 0) {
      return os_error("Could not set the mode of the copy of " + shown, errno);
    }
    return {};
  }

  Status copy_file(int from_fd, int to_fd, const std::filesystem::path& to_path,
                   const std::string& name, const std::string& shown) {
    // Opened without following a link, then checked: what is copied is what was opened.
    UniqueFd from(::openat(from_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // O_NONBLOCK matters if a FIFO has replaced the file: opening it for reading would otherwise
    // wait for a writer. The type check below then refuses it.
    if (!from.valid()) return os_error("Could not read " + shown, errno);
    struct stat status {};
    if (::fstat(from.get(), &status) != 0) return os_error("Could not read " + shown, errno);
    if (!S_ISREG(status.st_mode)) return make_error(shown + " changed while it was copied");
    // Device and inode number together identify a file; an inode number alone may recur on another
    // file system.
    const auto key = std::make_pair(status.st_dev, status.st_ino);
    // A further name of a file already copied becomes a link to that copy. Contents and mode
    // belong to the shared inode, so neither is set again.
    if (const auto first = first_copies_.find(key); first != first_copies_.end()) {
      if (::linkat(AT_FDCWD, first->second.c_str(), to_fd, name.c_str(), 0) != 0) {
        return os_error("Could not link the copy of " + shown, errno);
      }
      return {};
    }
    UniqueFd to(
        ::openat(to_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // O_EXCL makes an existing name an error, which is why the target folder has to start out
    // empty. Mode 0600 keeps the copy private until its bytes are in.
    if (!to.valid()) return os_error("Could not create the copy of " + shown, errno);
    if (auto copied = copy_bytes(from.get(), to.get(), shown); !copied) return copied;
    if (::fchmod(to.get(), status.st_mode & 0777) != 0) {
      return os_error("Could not set the mode of the copy of " + shown, errno);
    }
    // Closed explicitly because some file systems report a failed write only at this point, and a
    // destructor could not pass it on.
    if (to.close() != 0) return os_error("Could not write the copy of " + shown, errno);
    // Recorded only once the copy is complete. A file with a single name cannot turn up again
    // under another, so it is left out to keep the map small.
    if (status.st_nlink > 1) first_copies_.emplace(key, to_path / name);
    return {};
  }

  static Status copy_link(int from_fd, int to_fd, const std::string& name, const std::string& shown,
                          const struct stat& status) {
    // One byte more than the link's recorded length. readlinkat() cuts a long target short without
    // an error, so a full buffer is the sign that it grew: with st_size 5 the buffer holds 6, a
    // result of 5 is whole and 6 is refused.
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(from_fd, name.c_str(), target.data(), target.size());
    if (length < 0) return os_error("Could not read " + shown, errno);
    if (static_cast<std::size_t>(length) >= target.size()) {
      return make_error(shown + " changed while it was copied");
    }
    target.resize(static_cast<std::size_t>(length));
    // The target text is copied as it stands, without being resolved or checked for existence.
    if (::symlinkat(target.c_str(), to_fd, name.c_str()) != 0) {
      return os_error("Could not create the copy of " + shown, errno);
    }
    return {};
  }

  // Maps a source file's device and inode to the path of its first copy, for files with more than
  // one name.
  std::map<std::pair<dev_t, ino_t>, std::filesystem::path> first_copies_;
};

// Works from the top down, each folder before its contents. Unlike removal, an entry that vanishes
// during the walk is an error here.
Status take_over_folder(int folder_fd, uid_t owner, gid_t group, const std::string& shown,
                        int depth) {
  if (depth > kMaxDepth) return too_deep(shown);
  struct stat status {};
  // The mode is read before the owner changes, because chown may clear set-id bits. It is then
  // masked: 0775 becomes 0755, and 0600 stays as it is.
  if (::fstat(folder_fd, &status) != 0) return os_error("Could not read " + shown, errno);
  // Owner first: once the folder is no longer its maker's, nothing in it can be renamed
  // or replaced by them while the walk goes on below.
  if (::fchown(folder_fd, owner, group) != 0 ||
      ::fchmod(folder_fd, status.st_mode & kBundleModeMask) != 0) {
    return os_error("Could not take over " + shown, errno);
  }
  auto names = entry_names(folder_fd, shown);
  if (!names) return names.error();
  for (const auto& name : *names) {
    const std::string entry_shown = below(shown, name);
    struct stat entry {};
    if (::fstatat(folder_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      return os_error("Could not read " + entry_shown, errno);
    }
    if (S_ISDIR(entry.st_mode)) {
      UniqueFd sub(::openat(folder_fd, name.c_str(), kFolderFlags));
      if (!sub.valid()) return os_error("Could not open " + entry_shown, errno);
      if (auto taken = take_over_folder(sub.get(), owner, group, entry_shown, depth + 1); !taken) {
        return taken;
      }
      continue;
    }
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
      return make_error(entry_shown + " is a device, FIFO or socket");
    }
    // Neither call follows a link: a file replaced by a link meanwhile fails the mode.
    if (::fchownat(folder_fd, name.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
      return os_error("Could not take over " + entry_shown, errno);
    }
    // Links are left out: their own permission bits are not used on Linux, and changing them
    // without following the link is refused there.
    if (S_ISREG(entry.st_mode) &&
        ::fchmodat(folder_fd, name.c_str(), entry.st_mode & kBundleModeMask, AT_SYMLINK_NOFOLLOW) !=
            0) {
      return os_error("Could not set the mode of " + entry_shown, errno);
    }
  }
  return {};
}

}  // namespace

Status remove_tree_at(int parent_fd, const std::string& name) {
  return remove_entry(parent_fd, name, name, 0);
}

Status remove_tree(const std::filesystem::path& path) {
  std::filesystem::path target = path.lexically_normal();
  // A trailing slash leaves an empty file name after normalizing: "a/b/" has none, and its parent
  // path "a/b" is the folder meant.
  if (!target.has_filename()) target = target.parent_path();
  const std::filesystem::path parent = target.parent_path();
  // The parent is opened so that the target can be handled as a name within it. A bare name such
  // as "x" has an empty parent, which stands for the current folder.
  UniqueFd parent_fd(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.valid()) {
    if (errno == ENOENT) return {};
    return os_error("Could not remove " + path.string(), errno);
  }
  return remove_entry(parent_fd.get(), target.filename().string(), path.string(), 0);
}

Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd from_fd(::open(from.c_str(), kFolderFlags));
  if (!from_fd.valid()) return os_error("Could not read " + from.string(), errno);
  UniqueFd to_fd(::open(to.c_str(), kFolderFlags));
  if (!to_fd.valid()) return os_error("Could not open " + to.string(), errno);
  // The copier lives for this one call, so hard links are recognized within a tree but not between
  // two calls.
  return TreeCopier().copy_folder(from_fd.get(), to_fd.get(), to, from.string(), 0);
}

Status take_over_tree(int root_fd, uid_t owner, gid_t group) {
  return take_over_folder(root_fd, owner, group, "the new app", 0);
}

// syncfs() flushes the whole file system that holds `fd`, so one call covers a complete tree.
// `what` fills in the error message.
Status sync_file_system(int fd, const std::string& what) {
  if (::syncfs(fd) != 0) return os_error("Could not write " + what + " to the disk", errno);
  return {};
}

Status sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    return os_error("Could not write " + folder.string() + " to the disk", errno);
  }
  return {};
}

Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent,
                                               const std::string& prefix, int* error_number) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp() replaces the six X's in place and so needs a writable, null-terminated buffer; the
  // finished name is read back from it.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    if (error_number) *error_number = errno;
    return os_error("Could not create a temporary folder in " + parent.string(), errno);
  }
  return std::filesystem::path(buffer.data());
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  // Without this test, assigning an object to itself would delete the folder it owns.
  if (this != &other) {
    if (!path_.empty()) (void)remove_tree(path_);
    // The exchange leaves `other` with an empty path, the mark of owning nothing, so the folder is
    // removed by one owner only.
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

// A failure to remove is dropped, as a destructor has no way to report it.
TempFolder::~TempFolder() {
  if (!path_.empty()) (void)remove_tree(path_);
}

}  // namespace corvane::bundle
