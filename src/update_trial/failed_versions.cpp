/*
 * Keeps a short list of version numbers in a JSON file under the key "versions". Loading turns
 * every problem into an empty or shorter list, and remembering a version is a load, an append and
 * a rewrite of the whole file, with nothing carried in memory between calls.
 */
#include "corvane/update_trial/failed_versions.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "corvane/private_files.h"
#include "corvane/small_file.h"

namespace corvane::update_trial {
namespace {

using json = nlohmann::json;

constexpr const char* kFileName = "failed-updates.json";
constexpr std::uintmax_t kLargestFile = 64 * 1024;

}  // namespace

std::filesystem::path failed_versions_file(const std::filesystem::path& state_folder) {
  return state_folder / kFileName;
}

std::vector<Version> load_failed_versions(const std::filesystem::path& file) {
  auto text = read_small_file(file, kLargestFile);
  if (!text || !*text) return {};
  const json object = json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) return {};
  const auto versions = object.find("versions");
  if (versions == object.end() || !versions->is_array()) return {};
  std::vector<Version> failed;
  for (const json& entry : *versions) {
    if (!entry.is_string()) continue;
    // An entry that does not parse as a version is skipped, so one bad entry does not lose the
    // others.
    if (auto version = Version::parse(entry.get<std::string>())) failed.push_back(*version);
  }
  return failed;
}

Status remember_failed_version(const std::filesystem::path& file, const Version& version) {
  std::vector<Version> failed = load_failed_versions(file);
  // A version already listed counts as success and leaves the file unwritten.
  if (has_failed(failed, version)) return {};
  failed.push_back(version);
  if (failed.size() > kMaxFailedVersions) {
    // New versions go to the end, so the oldest are at the front: with 17 entries the first one is
    // dropped and 16 stay.
    failed.erase(failed.begin(), failed.end() - kMaxFailedVersions);
  }
  json versions = json::array();
  for (const Version& each : failed) versions.push_back(each.to_string());
  return save_private_file(file, json{{"versions", versions}}.dump(2) + "\n");
}

bool has_failed(const std::vector<Version>& failed, const Version& version) {
  return std::find(failed.begin(), failed.end(), version) != failed.end();
}

}  // namespace corvane::update_trial
