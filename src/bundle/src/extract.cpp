#include "extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_library.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"
#include "file_tree.h"

namespace corvane::bundle {
namespace {

// Folders are made private while the package is unpacked and get their final
// permissions once every entry is written, so that a read-only folder entry cannot
// stop the files below it from being written.
constexpr mode_t kWorkingFolderMode = 0700;
constexpr mode_t kImplicitFolderMode = 0755;

// The disk is set to work on a large file's data every so many bytes while the rest of the
// package is unpacked, so that the sync before the swap has less left to wait for. This
// only starts the writing: the sync is still what puts the bundle on the disk. Files
// smaller than a step are left to the sync, which writes them together.
constexpr off_t kWritebackStep = off_t{8} << 20;

// Starts writing [*from, end) of `fd` to the disk, without waiting, once it is a step or
// more, or, at the `last` block of a file that had a step, whatever is left.
void start_writeback(int fd, off_t* from, off_t end, bool last) {
  if (end <= *from || (last ? *from == 0 : end - *from < kWritebackStep)) return;
  // A file system without it (or refusing it) leaves the work to the sync.
  (void)::sync_file_range(fd, *from, end - *from, SYNC_FILE_RANGE_WRITE);
  *from = end;
}

struct ArchiveFree {
  const ArchiveLibrary* library;
  void operator()(archive* a) const { library->read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Decodes the gzip stream held in a memory file, reading the package bytes in fixed-size
// slices, and hands the tar bytes to libarchive. zlib does the decoding rather than
// libarchive's own gzip reader because that reader does not check the CRC-32 and length
// in the gzip trailer, so a damaged stream would unpack as damaged files; here a damaged
// stream fails.
class GzipSource {
 public:
  GzipSource(const MemoryFile& data, const ArchiveLibrary& library)
      : data_(data), archive_(library) {
    ready_ = ::inflateInit2(&stream_, kGzipOnly) == Z_OK;
  }
  ~GzipSource() {
    if (ready_) ::inflateEnd(&stream_);
  }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  static la_ssize_t read_callback(archive* reader, void* client, const void** buffer) {
    auto* source = static_cast<GzipSource*>(client);
    auto produced = source->read(buffer);
    if (!produced) {
      source->archive_.set_error(reader, EIO, "%s", produced.error().message.c_str());
      return ARCHIVE_FATAL;
    }
    return static_cast<la_ssize_t>(*produced);
  }

  // Next decoded bytes; 0 at the end of the last gzip member, after its trailer checked.
  Result<std::size_t> read(const void** buffer) {
    if (!ready_) return make_error("Could not start the gzip decoder");
    for (;;) {
      if (member_ended_) {
        if (position_ == data_.size()) return std::size_t{0};
        // Another gzip member follows.
        if (::inflateReset(&stream_) != Z_OK) return damaged("cannot restart");
        member_ended_ = false;
      }
      if (stream_.avail_in == 0 && position_ < data_.size()) {
        const std::size_t wanted = std::min(input_.size(), data_.size() - position_);
        auto slice = data_.read(position_, std::span(input_).first(wanted));
        if (!slice) return slice.error();
        if (*slice != wanted) return damaged("the package ended early");
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(wanted);
        position_ += wanted;
      }
      stream_.next_out = output_.data();
      stream_.avail_out = static_cast<uInt>(output_.size());
      const int status = ::inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = output_.size() - stream_.avail_out;
      if (status == Z_STREAM_END) {
        // The trailer's CRC-32 and length matched. Input past it belongs to the next member.
        member_ended_ = true;
        position_ -= stream_.avail_in;
        stream_.avail_in = 0;
      } else if (status == Z_BUF_ERROR && stream_.avail_in == 0 && position_ == data_.size()) {
        return damaged("unexpected end of the gzip stream");
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return damaged(stream_.msg ? stream_.msg : "gzip decoding failed");
      }
      if (produced > 0) {
        *buffer = output_.data();
        return produced;
      }
    }
  }

  // Decodes what the tar reader left unread, so that the trailer of the stream is checked.
  Status finish() {
    const void* ignored = nullptr;
    for (;;) {
      auto produced = read(&ignored);
      if (!produced) return produced.error();
      if (*produced == 0) return {};
    }
  }

 private:
  static constexpr int kGzipOnly = 16 + MAX_WBITS;

  static Error damaged(const std::string& what) {
    return make_error("The update package is damaged: " + what);
  }

  const MemoryFile& data_;
  std::array<std::byte, kReadBlockSize> input_{};
  const ArchiveLibrary& archive_;
  std::size_t position_ = 0;
  z_stream stream_{};
  bool ready_ = false;
  bool member_ended_ = false;
  std::array<Bytef, kReadBlockSize> output_{};
};

using Components = std::vector<std::string>;

std::string joined(const Components& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

// An entry's path split into components, without empty and "." components: the first
// one (the archive's top-level folder) apart, the rest being the entry's place below the
// extraction folder. Absolute paths and any ".." step are refused.
struct EntryPath {
  std::string top;  // empty for the archive's root itself ("./")
  Components below;
};

Result<EntryPath> split_path(std::string_view raw) {
  if (raw.empty()) return make_error("The update package has an entry without a name");
  if (raw.front() == '/') {
    return make_error("The update package has an entry with an absolute path: " + std::string(raw));
  }
  Components parts;
  std::size_t start = 0;
  while (start <= raw.size()) {
    const std::size_t end = std::min(raw.find('/', start), raw.size());
    const std::string_view part = raw.substr(start, end - start);
    if (part == "..") {
      return make_error("The update package has an entry that leaves its folder: " +
                        std::string(raw));
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  EntryPath path;
  if (!parts.empty()) {
    path.top = std::move(parts.front());
    parts.erase(parts.begin());
  }
  path.below = std::move(parts);
  return path;
}

// Opens the folder `parts` below `root`, one component at a time and never following a
// symbolic link, creating missing folders when asked to. This is what keeps a link made
// by an earlier entry from carrying a later entry outside the extraction folder.
Result<UniqueFd> open_folder(int root, std::span<const std::string> parts, bool create,
                             std::vector<Components>* created) {
  UniqueFd current(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return os_error("Could not open the extraction folder", errno);
  Components walked;
  for (const auto& part : parts) {
    walked.push_back(part);
    UniqueFd next(
        ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid() && errno == ENOENT && create) {
      if (::mkdirat(current.get(), part.c_str(), kWorkingFolderMode) != 0 && errno != EEXIST) {
        return os_error("Could not create the folder " + joined(walked), errno);
      }
      if (created) created->push_back(walked);
      next = UniqueFd(
          ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!next.valid()) {
      const int error_number = errno;
      if (error_number == ELOOP || error_number == ENOTDIR) {
        return make_error("The update package writes through a link or a file at " +
                          joined(walked));
      }
      return os_error("Could not open the folder " + joined(walked), error_number);
    }
    current = std::move(next);
  }
  return current;
}

// Removes what an earlier entry left at `name`, so that a later entry replaces it (as tar
// does) instead of writing through it. Folders stay.
Status clear_place(int parent, const std::string& name, const std::string& shown) {
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
    return os_error("Could not replace " + shown, errno);
  }
  return {};
}

class Unpacker {
 public:
  Unpacker(const ArchiveLibrary& library, archive* reader, int root)
      : archive_(library), reader_(reader), root_(root) {}

  Result<Unpacked> run() {
    for (;;) {
      archive_entry* entry = nullptr;
      const int status = archive_.read_next_header(reader_, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return read_error();
      if (auto written = write_entry(entry); !written) return written.error();
    }
    if (auto finished = apply_folder_modes(); !finished) return finished.error();
    return result_;
  }

 private:
  Error read_error() const {
    const char* text = archive_.error_string(reader_);
    return make_error(text ? text : "The update package could not be read");
  }

  // The place of an entry below the extraction folder. Every entry lies under one
  // top-level folder: anything beside it (a second folder, a loose file) fails the
  // package, which would otherwise be merged into the bundle or lost.
  Result<EntryPath> place_of(std::string_view raw) {
    auto path = split_path(raw);
    if (!path) return path.error();
    if (path->top.empty()) return path;
    if (!top_) {
      top_ = path->top;
    } else if (*top_ != path->top) {
      return make_error("The update package must hold exactly one top-level folder, but it holds " +
                        *top_ + " and " + path->top);
    }
    return path;
  }

  Status write_entry(archive_entry* entry) {
    const char* raw = archive_.entry_pathname(entry);
    auto place = place_of(raw ? raw : "");
    if (!place) return place.error();
    const Components* target = &place->below;
    // Nobody but the owner may write any part of the bundle, whatever the archive says.
    const mode_t mode = archive_.entry_perm(entry) & kBundleModeMask;
    const char* link_source = archive_.entry_hardlink(entry);
    const auto type = archive_.entry_filetype(entry);

    if (target->empty()) {
      if (type != AE_IFDIR || link_source) {
        return make_error("The update package has a file at its top level: " +
                          std::string(raw ? raw : ""));
      }
      // The top-level folder itself: only its permissions are kept. The archive's root
      // ("./") is not the bundle.
      if (!place->top.empty()) result_.root_mode = mode;
      return {};
    }
    if (link_source) return write_hard_link(*target, link_source);
    switch (type) {
      case AE_IFDIR:
        return write_folder(*target, mode);
      case AE_IFREG:
        return write_file(*target, mode, archive_.entry_size(entry));
      case AE_IFLNK:
        return write_symlink(*target, archive_.entry_symlink(entry));
      default:
        return {};  // devices, FIFOs and sockets have no place in a bundle
    }
  }

  Result<UniqueFd> parent_of(const Components& target) {
    return open_folder(root_, std::span(target).first(target.size() - 1), true, &implicit_folders_);
  }

  Status write_folder(const Components& target, mode_t mode) {
    auto parent = parent_of(target);
    if (!parent) return parent.error();
    const std::string& name = target.back();
    if (::mkdirat(parent->get(), name.c_str(), kWorkingFolderMode) != 0 && errno != EEXIST) {
      return os_error("Could not create the folder " + joined(target), errno);
    }
    // An existing link or file in its place is refused by the walk.
    auto opened = open_folder(parent->get(), std::span(target).last(1), false, nullptr);
    if (!opened) return opened.error();
    folder_modes_[target] = mode;
    return {};
  }

  Status write_file(const Components& target, mode_t mode, la_int64_t size) {
    auto parent = parent_of(target);
    if (!parent) return parent.error();
    const std::string& name = target.back();
    const std::string shown = joined(target);
    if (auto cleared = clear_place(parent->get(), name, shown); !cleared) return cleared;
    UniqueFd file(::openat(parent->get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return os_error("Could not create " + shown, errno);

    off_t written_back = 0;
    off_t data_end = 0;
    for (;;) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      const int status = archive_.read_data_block(reader_, &block, &length, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return read_error();
      if (auto written = write_all(file.get(), block, length, offset, shown); !written) {
        return written;
      }
      data_end = static_cast<off_t>(offset) + static_cast<off_t>(length);
      start_writeback(file.get(), &written_back, data_end, false);
    }
    start_writeback(file.get(), &written_back, data_end, true);
    // Sparse entries may end in a hole that no data block covers.
    if (size > 0 && ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
      return os_error("Could not write " + shown, errno);
    }
    if (::fchmod(file.get(), mode) != 0)
      return os_error("Could not set the mode of " + shown, errno);
    if (file.close() != 0) return os_error("Could not write " + shown, errno);
    return {};
  }

  static Status write_all(int fd, const void* block, std::size_t length, la_int64_t offset,
                          const std::string& shown) {
    const auto* bytes = static_cast<const char*>(block);
    auto position = static_cast<off_t>(offset);
    while (length > 0) {
      const ssize_t written = ::pwrite(fd, bytes, length, position);
      if (written < 0) {
        if (errno == EINTR) continue;
        return os_error("Could not write " + shown, errno);
      }
      bytes += written;
      length -= static_cast<std::size_t>(written);
      position += written;
    }
    return {};
  }

  Status write_symlink(const Components& target, const char* destination) {
    if (!destination) return make_error("The update package has a link without a target");
    auto parent = parent_of(target);
    if (!parent) return parent.error();
    const std::string shown = joined(target);
    if (auto cleared = clear_place(parent->get(), target.back(), shown); !cleared) return cleared;
    // The link is stored as it is; nothing below ever follows it while unpacking.
    if (::symlinkat(destination, parent->get(), target.back().c_str()) != 0) {
      return os_error("Could not create the link " + shown, errno);
    }
    return {};
  }

  Status write_hard_link(const Components& target, const char* raw_source) {
    auto source_place = place_of(raw_source);
    if (!source_place) return source_place.error();
    const Components* source = &source_place->below;
    if (source->empty()) {
      return make_error("The update package has a hard link to its top-level folder");
    }
    auto source_parent =
        open_folder(root_, std::span(*source).first(source->size() - 1), false, nullptr);
    if (!source_parent) return source_parent.error();
    auto parent = parent_of(target);
    if (!parent) return parent.error();
    const std::string shown = joined(target);
    if (auto cleared = clear_place(parent->get(), target.back(), shown); !cleared) return cleared;
    // Flags 0: a link at the source is linked itself, never followed.
    if (::linkat(source_parent->get(), source->back().c_str(), parent->get(), target.back().c_str(),
                 0) != 0) {
      return os_error("Could not create the hard link " + shown, errno);
    }
    return {};
  }

  // Gives every folder its final permissions, deepest first, so that a folder without
  // search permission is closed only after everything below it is done.
  Status apply_folder_modes() {
    for (const auto& folder : implicit_folders_)
      folder_modes_.try_emplace(folder, kImplicitFolderMode);
    std::vector<std::pair<Components, mode_t>> ordered(folder_modes_.begin(), folder_modes_.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [folder, mode] : ordered) {
      auto opened = open_folder(root_, folder, false, nullptr);
      if (!opened) return opened.error();
      if (::fchmod(opened->get(), mode) != 0) {
        return os_error("Could not set the mode of " + joined(folder), errno);
      }
    }
    return {};
  }

  const ArchiveLibrary& archive_;
  archive* reader_;
  int root_;
  std::optional<std::string> top_;  // the name of the archive's top-level folder
  Unpacked result_;
  std::vector<Components> implicit_folders_;
  std::map<Components, mode_t> folder_modes_;
};

}  // namespace

Result<Unpacked> unpack_package(const MemoryFile& tar_gz, int root_fd) {
  auto loaded = archive_library();
  if (!loaded) return loaded.error();
  const ArchiveLibrary& library = **loaded;
  GzipSource source(tar_gz, library);
  ArchivePtr reader(library.read_new(), ArchiveFree{&library});
  if (!reader) return make_error("Could not start the package reader");
  library.read_support_format_tar(reader.get());
  if (library.read_open(reader.get(), &source, nullptr, GzipSource::read_callback, nullptr) !=
      ARCHIVE_OK) {
    const char* text = library.error_string(reader.get());
    return make_error(text ? text : "The update package could not be read");
  }
  auto unpacked = Unpacker(library, reader.get(), root_fd).run();
  if (!unpacked) return unpacked;
  if (auto finished = source.finish(); !finished) return finished.error();
  return unpacked;
}

}  // namespace corvane::bundle
