// The self-updater: asks the update server whether a newer version is published, downloads
// its package into memory and verifies its minisign signature, then hands it to the bundle
// installer.
//
// check() and Update::download() block until the server has answered; run them on a
// worker thread. Nothing is written to disk before the package's signature has verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/bundle/install.h"
#include "corvane/memory_file.h"
#include "corvane/result.h"
#include "corvane/semver.h"

namespace corvane::updater {

namespace errors {
inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoExtractPath =
    "Failed to determine updater package extract path.";
inline constexpr std::string_view kNoValidRelease =
    "Could not fetch a valid release JSON from the remote";
}  // namespace errors

// What the updater allows its requests: nothing the network answers may hold a run for
// ever or fill the memory. The defaults are the program's; tests shorten them.
struct RequestLimits {
  // Longest wait for a connection, TLS handshake included.
  std::chrono::seconds connect_timeout{30};
  // A request that receives no data for this long fails.
  std::chrono::seconds stall_timeout{30};
  // A larger package is refused before it is held in memory in full.
  std::uint64_t max_package_size = std::uint64_t{1} << 30;
};

// A manifest body larger than this is refused.
inline constexpr std::size_t kMaxManifestSize = std::size_t{1} << 20;
// Arrays and objects of a manifest nested deeper than this are refused.
inline constexpr int kMaxManifestDepth = 64;

struct UpdaterSettings {
  // Manifest URLs, tried in order. May hold the placeholders {{current_version}},
  // {{target}}, {{arch}} and {{bundle_type}}.
  std::vector<std::string> endpoints;
  // Base64 of the minisign public key file that every package must verify under.
  std::string pubkey;
  // The running application's version.
  Version version;
  // A certificate authority (PEM) that HTTPS peers are checked against instead of the
  // system's store. The stand-in build sets its development CA here; the release build
  // leaves it empty. Certificate and host name are verified either way.
  std::optional<std::string> ca_pem;
  // The running executable, whose bundle an update replaces; empty when its path is not
  // known (there is nothing to replace then).
  std::filesystem::path executable_path;
  RequestLimits limits;
};

// Called for each received chunk of the package: its size and the total length the server
// announced, if it did.
using ChunkCallback = std::function<void(std::size_t chunk_size, std::optional<std::uint64_t>)>;
using FinishedCallback = std::function<void()>;

// A newer version found by a check, with what is needed to fetch and install it.
struct Update {
  std::string version;  // the published version, without a leading "v"
  std::string download_url;
  std::string signature;  // Base64 of the minisign signature file
  Version current_version;
  std::string pubkey;
  std::optional<std::string> ca_pem;
  RequestLimits limits;
  std::filesystem::path bundle_path;

  // Downloads the package into memory (a memory file) and verifies its signature. Returns
  // the verified bytes, sealed; on any failure nothing has been written anywhere. The
  // package URL and its redirects must use "https"; a package larger than
  // limits.max_package_size is refused.
  Result<MemoryFile> download(const ChunkCallback& on_chunk,
                              const FinishedCallback& on_finished) const;

  // Installs verified package bytes over the bundle (see corvane/bundle/install.h). Runs
  // on the calling thread; `step` is used when the bundle's folder needs administrator
  // rights.
  Status install(const MemoryFile& package, const bundle::PrivilegedStep& step) const;
};

class Updater {
 public:
  // Fails with errors::kNoEndpoints, errors::kNoExtractPath or the system's description
  // when the executable's path cannot be read.
  static Result<Updater> create(UpdaterSettings settings);

  // No update when the server answers 204, or when the published version is not greater
  // than the running one. The manifest must name a package for this machine either way.
  Result<std::optional<Update>> check() const;

  const std::filesystem::path& bundle_path() const { return bundle_path_; }
  const UpdaterSettings& settings() const { return settings_; }

 private:
  Updater(UpdaterSettings settings, std::filesystem::path bundle_path)
      : settings_(std::move(settings)), bundle_path_(std::move(bundle_path)) {}

  UpdaterSettings settings_;
  std::filesystem::path bundle_path_;
};

// The folder an update replaces, from the executable's path: the <Name>.app folder of an
// executable in <Name>.app/Contents/MacOS. Any other executable path fails with
// errors::kNoExtractPath.
Result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

// "corvane-updater/<version>" with the running program's version, sent as User-Agent with
// every request: the server sees which version asks.
std::string user_agent(const Version& version);

}  // namespace corvane::updater
