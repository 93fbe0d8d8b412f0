// Shared pieces of the installer tests: packages written with libarchive's writer, a
// sandbox folder, snapshots of a file tree, and running a bundle's executable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "corvane/bundle/install_options.h"

namespace corvane::bundle::testing {

struct ArchiveEntry {
  enum class Kind { file, folder, symlink, hard_link, char_device, fifo };
  Kind kind = Kind::file;
  std::string path;
  std::string data;  // file contents
  mode_t mode = 0644;
  std::string link;  // symlink target, or hard-link source path as stored in the archive
};

ArchiveEntry file(std::string path, std::string data, mode_t mode = 0644);
ArchiveEntry folder(std::string path, mode_t mode = 0755);
ArchiveEntry symlink(std::string path, std::string target);
ArchiveEntry hard_link(std::string path, std::string source);
ArchiveEntry char_device(std::string path);
ArchiveEntry fifo(std::string path);

// A pax tar of the entries, gzip-compressed unless `gzip` is false.
std::vector<std::byte> make_package(const std::vector<ArchiveEntry>& entries, bool gzip = true);

// A memory file holding a copy of `bytes`, as the updater hands a package over.
Result<MemoryFile> memory_file_of(std::span<const std::byte> bytes);

// install_package() with the package's bytes put in a memory file.
Status install_bytes(const std::filesystem::path& bundle, std::span<const std::byte> package,
                     const PrivilegedStep& step, const InstallOptions& options = {});

// Bytes that gzip cannot shrink, so that a package's middle is deflate data.
std::string incompressible(std::size_t size, unsigned seed);

// What a tree holds: per relative path, its type, permission bits and contents or link.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot(const std::filesystem::path& root);

// Runs an executable (absolute path, no arguments) and returns its standard output, or
// "<failed>" when it could not run or did not exit with 0.
std::string run_and_capture(const std::filesystem::path& program);

// Runs a program (absolute path) with arguments, without a shell, and returns its exit
// status (-1 when it did not exit normally).
int run_command(const std::vector<std::string>& argv);

// A fresh folder for one test, removed afterwards. Its path contains a space and a single
// quote, so that every test also proves that such paths are taken literally.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An Info.plist as the program's build writes it, with these values.
std::string info_plist(const std::string& identifier, const std::string& executable,
                       const std::string& version);

// The Info.plist of a bundle of this program whose executable is `executable`.
std::string program_info_plist(const std::string& version,
                               const std::string& executable = "corvane");

// Writes a small runnable bundle of this program: Contents/MacOS/corvane prints `version`.
void write_bundle(const std::filesystem::path& bundle, const std::string& version);

// Package entries of a bundle whose executable prints `version`, with a large file, a
// relative symlink and a hard link.
std::vector<ArchiveEntry> bundle_entries(const std::string& version,
                                         const std::string& top = "Corvane.app");

}  // namespace corvane::bundle::testing
