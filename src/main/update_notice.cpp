/*
 * Keeps the version last noted in a small JSON file, so that noting the same version twice in a
 * row answers false the second time. One version is held, not a history: noting 1.2.0, 1.3.0 and
 * 1.2.0 again answers true three times.
 */
#include "corvane/main/update_notice.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "corvane/private_files.h"
#include "corvane/small_file.h"

namespace corvane::main {
namespace {

using json = nlohmann::json;

constexpr const char* kFileName = "update-notice.json";
constexpr std::uintmax_t kLargestFile = 4 * 1024;

// The version in the file; none when there is no file or it is not one of ours.
std::optional<Version> last_told(const std::filesystem::path& file) {
  auto text = read_small_file(file, kLargestFile);
  if (!text || !*text) return std::nullopt;
  const json object = json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  const auto told = object.find("version");
  if (told == object.end() || !told->is_string()) return std::nullopt;
  auto version = Version::parse(told->get<std::string>());
  if (!version) return std::nullopt;
  return *version;
}

}  // namespace

std::filesystem::path update_notice_file(const std::filesystem::path& state_folder) {
  return state_folder / kFileName;
}

// A file that is absent or not in the expected form matches no version, so the notice counts as
// new. True is returned after the write has succeeded, never before it.
Result<bool> note_update_notice(const std::filesystem::path& file, const Version& version) {
  if (last_told(file) == version) return false;
  const Status written =
      save_private_file(file, json{{"version", version.to_string()}}.dump(2) + "\n");
  if (!written) return written.error();
  return true;
}

}  // namespace corvane::main
