// The file of versions that could not start. Properties: it remembers at most
// kMaxFailedVersions; a version added to what was read is read back with the latest of
// the others.
#include <unistd.h>

#include <filesystem>

#include "corvane/private_files.h"
#include "corvane/replace_file.h"
#include "corvane/update_trial/failed_versions.h"
#include "fuzz_check.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// A folder of this process's own below the temporary folder, for the file under test.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("corvane-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    std::atexit([] { fs::remove_all(work_folder()); });
    return path;
  }();
  return folder;
}

std::string listed(const std::vector<Version>& versions) {
  std::string out;
  for (const Version& version : versions) out += version.to_string() + " ";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = update_trial::failed_versions_file(work_folder());
  const std::string_view text = fuzz::as_text(data, size);
  if (!replace_file(file, text)) return 0;
  const std::vector<Version> read = update_trial::load_failed_versions(file);
  const std::string input = fuzz::escaped(text);
  fuzz::check(read.size() <= update_trial::kMaxFailedVersions, "failed_versions.at_most", input);
  for (const Version& version : read) {
    fuzz::check(update_trial::has_failed(read, version), "failed_versions.has_failed", input);
  }
  if (read.empty()) return 0;

  const Version added{99, 0, 0, {"fuzz"}, {}};
  if (!update_trial::remember_failed_version(file, added)) return 0;
  const std::vector<Version> after = update_trial::load_failed_versions(file);
  fuzz::check(update_trial::has_failed(after, added) &&
                  update_trial::has_failed(after, read.back()) &&
                  after.size() <= update_trial::kMaxFailedVersions,
              "failed_versions.remember", input + " -> " + listed(after));
  return 0;
}
