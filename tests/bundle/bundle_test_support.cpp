/*
 * Builds packages and bundles for the bundle tests, installs them and describes what ends up on
 * disk. Entries made by the small builders go through make_package, which turns them into tar
 * bytes in memory, and install_bytes copies those into a MemoryFile for install_package. A test
 * can take a snapshot of a tree before and after a step and compare the two, or run the installed
 * program to see which version it prints. Sandbox owns the temporary folder for such work and
 * removes it when it goes out of scope.
 */
#include "bundle_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "corvane/bundle/info_plist.h"

namespace corvane::bundle::testing {

ArchiveEntry file(std::string path, std::string data, mode_t mode) {
  return {ArchiveEntry::Kind::file, std::move(path), std::move(data), mode, {}};
}
ArchiveEntry folder(std::string path, mode_t mode) {
  return {ArchiveEntry::Kind::folder, std::move(path), {}, mode, {}};
}
// The target is stored as given, with no check, so a test can also describe a link that points
// nowhere or out of the bundle.
ArchiveEntry symlink(std::string path, std::string target) {
  return {ArchiveEntry::Kind::symlink, std::move(path), {}, 0777, std::move(target)};
}
// The source is the full path of another entry in the archive, unlike a symlink's target, which is
// read relative to the link's own folder.
ArchiveEntry hard_link(std::string path, std::string source) {
  return {ArchiveEntry::Kind::hard_link, std::move(path), {}, 0644, std::move(source)};
}
ArchiveEntry char_device(std::string path) {
  return {ArchiveEntry::Kind::char_device, std::move(path), {}, 0666, {}};
}
ArchiveEntry fifo(std::string path) {
  return {ArchiveEntry::Kind::fifo, std::move(path), {}, 0644, {}};
}

namespace {

// Write callback for libarchive: client is the vector handed to archive_write_open. Returning the
// full length tells the library that the whole block was taken.
la_ssize_t append(archive*, void* client, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<std::byte>*>(client);
  const auto* bytes = static_cast<const std::byte*>(buffer);
  out->insert(out->end(), bytes, bytes + length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

Result<MemoryFile> memory_file_of(std::span<const std::byte> bytes) {
  auto file = MemoryFile::create("test package");
  if (!file) return file;
  if (auto appended = file->append(bytes); !appended) return appended.error();
  return file;
}

// A failure to fill the memory file is returned before install_package is called, so the bundle is
// then left untouched.
Status install_bytes(const std::filesystem::path& bundle, std::span<const std::byte> package,
                     const PrivilegedStep& step, const InstallOptions& options) {
  auto file = memory_file_of(package);
  if (!file) return file.error();
  return install_package(bundle, *file, step, options);
}

// Entries are written in the order given, with no sorting or checks for duplicates, so a test
// controls the exact sequence. A libarchive failure on opening or on a header throws.
std::vector<std::byte> make_package(const std::vector<ArchiveEntry>& entries, bool gzip) {
  std::vector<std::byte> out;
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 archive_write_free);
  if (gzip) archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // A value of 1 keeps libarchive from padding the last block to the full block size.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.path.c_str());
    archive_entry_set_perm(entry.get(), item.mode);
    // A fixed time keeps the entry headers independent of when the test runs.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (item.kind) {
      case ArchiveEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The tar header comes before the data and states its length, so the size has to be set
        // before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveEntry::Kind::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.link.c_str());
        break;
      case ArchiveEntry::Kind::hard_link:
        // A hard link is a regular file entry with a link name; no size is set, as its content
        // belongs to the source entry.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), item.link.c_str());
        break;
      case ArchiveEntry::Kind::char_device:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
      case ArchiveEntry::Kind::fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    // A libarchive warning is not ARCHIVE_OK either, so it also stops the build.
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (!item.data.empty()) archive_write_data(writer.get(), item.data.data(), item.data.size());
  }
  // Closing flushes buffered output and the archive's end into out. Left to the unique_ptr, that
  // would happen only after the return value had been formed.
  archive_write_close(writer.get());
  return out;
}

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes. Such data hardly shrinks under gzip, which keeps a package large.
std::string incompressible(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string data(size, '\0');
  for (auto& byte : data) byte = static_cast<char>(generator() & 0xff);
  return data;
}

// Maps each path below root to a line of its mode, link count, kind and content. A plain 0755 file
// gives "755 nlink=1 file " and a hash. The root itself gets no line, and a missing root gives an
// empty map, just as an empty folder does.
TreeSnapshot snapshot(const std::filesystem::path& root) {
  TreeSnapshot tree;
  if (!std::filesystem::exists(std::filesystem::symlink_status(root))) return tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // lexically: relative() would resolve links and file a link under its target's name.
    const auto relative = it->path().lexically_relative(root).string();
    // lstat describes a link itself, where stat would describe its target.
    struct stat status {};
    ::lstat(it->path().c_str(), &status);
    std::ostringstream line;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits. The link count
    // shows whether hard links stayed linked or became separate copies.
    line << std::oct << (status.st_mode & 07777) << std::dec << " nlink=" << status.st_nlink;
    if (S_ISLNK(status.st_mode)) {
      line << " link " << std::filesystem::read_symlink(it->path()).string();
    } else if (S_ISDIR(status.st_mode)) {
      line << " folder";
    } else if (S_ISREG(status.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      // std::hash need only be stable within one run of a program, so snapshots are for comparing,
      // not for storing.
      line << " file " << std::hash<std::string>{}(content.str());
    } else {
      line << " special";
    }
    tree[relative] = line.str();
  }
  return tree;
}

// Captures standard output only. A program that cannot be started, exits with a code other than 0
// or dies by a signal gives "<failed>", and what it had printed is dropped.
std::string run_and_capture(const std::filesystem::path& program) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<failed>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent's own write end is closed by now; otherwise the read loop would never see the end
  // of the output. Reading comes before waitpid, since a child that fills the pipe would block and
  // never exit.
  std::string output;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<failed>";
  return output;
}

// The first element must be the program's path, as execv does not search PATH. The result is the
// exit code, 127 if the program could not be started, or -1 if a signal ended it.
int run_command(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  // execv finds the end of the arguments by this null pointer.
  pointers.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folder's name holds spaces and an apostrophe on purpose of the pattern, so code that quotes
// paths badly fails in the tests.
Sandbox::Sandbox() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "corvane bundle test's-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp makes the folder for its owner alone; this lets other users read and enter it.
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

Sandbox::~Sandbox() {
  // Open up read-only folders first so that everything can go.
  std::error_code ec;
  // A folder is entered on the increment, after the loop body has opened it up, so its content can
  // be reached.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so without the second check chmod could change a folder outside
    // the sandbox.
    if (it->is_directory() && !it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  }
  // The error code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

// The values go into the XML as they are, so they must not hold characters such as & or <.
std::string info_plist(const std::string& identifier, const std::string& executable,
                       const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "  <key>CFBundleExecutable</key>\n  <string>" +
         executable +
         "</string>\n"
         "  <key>CFBundleIdentifier</key>\n  <string>" +
         identifier +
         "</string>\n"
         "  <key>CFBundleVersion</key>\n  <string>" +
         version +
         "</string>\n"
         "  <key>CFBundleURLTypes</key>\n  <array>\n    <dict>\n"
         "      <key>CFBundleURLSchemes</key>\n      <array><string>corvane</string></array>\n"
         "    </dict>\n  </array>\n"
         "</dict>\n</plist>\n";
}

std::string program_info_plist(const std::string& version, const std::string& executable) {
  return info_plist(std::string(program_bundle_identifier()), executable, version);
}

// The program is a script that prints its version: for "2.0.0", run_and_capture returns "2.0.0"
// and a newline.
void write_bundle(const std::filesystem::path& bundle, const std::string& version) {
  std::filesystem::create_directories(bundle / "Contents" / "MacOS");
  std::filesystem::create_directories(bundle / "Contents" / "Resources");
  const auto executable = bundle / "Contents" / "MacOS" / "corvane";
  // The temporary stream closes at the end of the statement, so the script is fully written before
  // its mode changes.
  std::ofstream(executable) << "#!/bin/sh\necho " << version << "\n";
  std::filesystem::permissions(executable, std::filesystem::perms(0755));
  std::ofstream(bundle / "Contents" / "Info.plist") << program_info_plist(version);
}

// Each folder comes before its content, and the hard link after data.bin, which must already exist
// when the link is made. The 300 KiB of data give the package a real size even when it is gzipped.
std::vector<ArchiveEntry> bundle_entries(const std::string& version, const std::string& top) {
  return {
      folder(top + "/"),
      folder(top + "/Contents/"),
      folder(top + "/Contents/MacOS/"),
      file(top + "/Contents/MacOS/corvane", "#!/bin/sh\necho " + version + "\n", 0755),
      file(top + "/Contents/Info.plist", program_info_plist(version)),
      file(top + "/Contents/Resources/data.bin", incompressible(300 * 1024, 7)),
      symlink(top + "/Contents/Resources/current", "data.bin"),
      hard_link(top + "/Contents/Resources/data-copy.bin", top + "/Contents/Resources/data.bin"),
  };
}

}  // namespace corvane::bundle::testing
