/*
 * Packs a folder tree into a compressed tar held in memory, using libarchive. archive_bundle()
 * sorts the paths first, then writes a header for each one, followed by the bytes of a regular
 * file unless those are already stored under another name. libarchive passes its output to
 * append(), which grows the vector that is returned in the end. A failure at any step returns an
 * error in place of the partial archive.
 */
#include "bundle_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace corvane::release {
namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;

struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// `client` is the vector given to archive_write_open(). The return value tells libarchive how many
// bytes were taken, so it has to be the full length.
la_ssize_t append(archive*, void* client, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<std::byte>*>(client);
  const auto* bytes = static_cast<const std::byte*>(buffer);
  out->insert(out->end(), bytes, bytes + length);
  return static_cast<la_ssize_t>(length);
}

Error archive_error(archive* writer, const std::string& what) {
  const char* text = archive_error_string(writer);
  return make_error(what + ": " + (text ? text : "unknown archive error"));
}

// Every path below the bundle, folders before their contents, in a fixed order.
Result<std::vector<std::filesystem::path>> listed(const std::filesystem::path& bundle) {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(bundle, ec), end;
  // increment(ec) reports a failure through `ec` instead of throwing, and the loop then stops, so
  // the check below tells a failure from the normal end.
  for (; !ec && it != end; it.increment(ec)) paths.push_back(it->path());
  if (ec) return make_error("Could not list " + bundle.string() + ": " + ec.message());
  // Paths compare element by element, which keeps a folder's contents right behind it: "a", "a/b",
  // "a.txt". Sorting them as plain strings would put "a.txt" before "a/b", as "." comes before
  // "/".
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

Result<std::vector<std::byte>> archive_bundle(const std::filesystem::path& bundle_path) {
  const std::filesystem::path bundle = std::filesystem::absolute(bundle_path).lexically_normal();
  // A trailing slash leaves the last element empty, so "/x/App.app/" has no file name; its parent
  // path is "/x/App.app", which gives `top` its name.
  const std::filesystem::path source = bundle.has_filename() ? bundle : bundle.parent_path();
  const std::string top = source.filename().string();
  struct stat root_status {};
  if (::stat(source.c_str(), &root_status) != 0 || !S_ISDIR(root_status.st_mode)) {
    return make_error(source.string() + " is not a folder");
  }
  auto paths = listed(source);
  if (!paths) return paths.error();

  // Declared before the writer so that it is destroyed after it: freeing an unfinished writer on
  // an early return can still call append().
  std::vector<std::byte> out;
  std::unique_ptr<archive, WriterFree> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // A last block size of 1 keeps the output from being padded with zeros to a full block.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    return archive_error(writer.get(), "Could not start the package");
  }

  // Inode numbers are unique only within one file system, hence the device in the key. The value
  // is the name inside the archive, not the path on disk.
  std::map<std::pair<dev_t, ino_t>, std::string> first_names;  // for hard links
  paths->insert(paths->begin(), source);
  std::vector<char> block(kCopyBlockSize);
  for (const auto& path : *paths) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      return make_error("Could not read " + path.string() + ": " + std::strerror(errno));
    }
    const auto relative = path.lexically_relative(source);
    // The source folder is relative to itself as ".", so it is stored as "App.app" and the paths
    // below it as "App.app/...".
    std::string name = top;
    if (relative != ".") name += "/" + relative.generic_string();

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 is stored as 0755.
    archive_entry_set_perm(entry.get(), status.st_mode & 0777);
    archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, 0);
    bool copy_contents = false;
    if (S_ISDIR(status.st_mode)) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
    } else if (S_ISLNK(status.st_mode)) {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(path, ec);
      if (ec) return make_error("Could not read the link " + path.string() + ": " + ec.message());
      archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (S_ISREG(status.st_mode)) {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      const auto key = std::make_pair(status.st_dev, status.st_ino);
      const auto seen = first_names.find(key);
      // If "a" and "b" share an inode, "a" comes first in sorted order and carries the bytes; "b"
      // becomes a link to "App.app/a" with no contents, so a link's target is already in the
      // archive when it is unpacked.
      if (status.st_nlink > 1 && seen != first_names.end()) {
        archive_entry_set_hardlink(entry.get(), seen->second.c_str());
      } else {
        if (status.st_nlink > 1) first_names.emplace(key, name);
        // A tar header precedes its data, so the size has to be known before the header is
        // written.
        archive_entry_set_size(entry.get(), status.st_size);
        copy_contents = true;
      }
    } else {
      return make_error(path.string() + " is neither a folder, a file nor a link");
    }
    // Anything but ARCHIVE_OK stops the packing, so a mere warning from libarchive fails it too.
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      return archive_error(writer.get(), "Could not add " + name);
    }
    if (!copy_contents) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("Could not open " + path.string());
    // The last read usually comes up short and ends the stream, yet gcount() still gives its
    // bytes: a file of 100000 bytes is written as 65536 and then 34464. An empty file writes
    // nothing.
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0 && archive_write_data(writer.get(), block.data(), got) < 0) {
        return archive_error(writer.get(), "Could not add " + name);
      }
    }
    // Only bad() marks a read error here, as reaching the end of the file sets the fail bit as
    // well.
    if (in.bad()) return make_error("Could not read " + path.string());
  }
  // Closing sends the end of the tar and of the gzip stream through append(), so `out` is complete
  // only after this call.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return archive_error(writer.get(), "Could not finish the package");
  }
  return out;
}

}  // namespace corvane::release
