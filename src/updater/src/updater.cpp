/*
 * Runs an update check from settings to an optional Update. Updater::create() settles the bundle
 * path first, so an Updater that exists has at least one endpoint and a folder to replace. check()
 * then asks the endpoints in order until one gives a readable manifest, compares its version with
 * the running one and packs what download() and install() need into the Update. check() keeps its
 * state in locals and only reads the settings.
 */
#include "corvane/updater/updater.h"

#include <utility>

#include "corvane/bundle_paths.h"
#include "corvane/https_endpoint.h"
#include "corvane/url/url.h"
#include "endpoint_url.h"
#include "http_client.h"
#include "manifest.h"
#include "updater_request.h"

namespace corvane::updater {

std::string user_agent(const Version& version) {
  return "corvane-updater/" + version.to_string();
}

// Carries over the two timeouts but not max_package_size: a size cap is applied by the sink that
// receives the body, here in check() and in Update::download().
HttpRequest updater_request(std::string url, std::string_view accept, const Version& version,
                            const std::optional<std::string>& ca_pem, const RequestLimits& limits) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = {{"Accept", std::string(accept)}, {"User-Agent", user_agent(version)}};
  request.protocols = std::string(kHttpsScheme);
  request.ca_pem = ca_pem;
  request.connect_timeout = limits.connect_timeout;
  request.stall_timeout = limits.stall_timeout;
  return request;
}

Result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable) {
  // Only an executable in <Name>.app/Contents/MacOS has a bundle to replace. Anything else
  // (a program installed as /usr/bin/corvane-desktop, a helper deeper inside a bundle)
  // would make the updater replace a folder that is not the program's own.
  auto bundle = bundle_of_executable(executable);
  if (!bundle) return make_error(std::string(errors::kNoExtractPath));
  return std::move(*bundle);
}

Result<Updater> Updater::create(UpdaterSettings settings) {
  if (settings.endpoints.empty()) return make_error(std::string(errors::kNoEndpoints));
  // Must come before `settings` is moved from below, since it reads the executable path out of it.
  auto bundle = bundle_path_for(settings.executable_path);
  if (!bundle) return bundle.error();
  return Updater(std::move(settings), std::move(*bundle));
}

Result<std::optional<Update>> Updater::check() const {
  // Holds the latest failure that let the loop go on to another endpoint. It is returned only if
  // no later endpoint delivers a manifest.
  std::optional<Error> last_error;
  std::optional<Manifest> manifest;

  for (const auto& endpoint : settings_.endpoints) {
    auto url = url::parse(fill_endpoint_placeholders(endpoint, settings_.version));
    // An endpoint that does not parse as a URL ends the check at once; later endpoints are not
    // tried.
    if (!url) return url.error();

    const HttpRequest request = updater_request(url->href(), "application/json", settings_.version,
                                                settings_.ca_pem, settings_.limits);
    // Declared inside the loop so that each endpoint starts with an empty body.
    std::string body;
    auto head = http_get(request, [&body](const HttpHead&, std::span<const std::byte> chunk) {
      // `body` never exceeds the cap, so the subtraction cannot wrap, whereas adding the sizes
      // first could. With 1,048,000 of 1,048,576 bytes held, a chunk of 576 still fits and one of
      // 577 is refused. The refusal comes back as the error of http_get(), and the next endpoint
      // is tried.
      if (chunk.size() > kMaxManifestSize - body.size()) {
        return Status(make_error("The update manifest is larger than the allowed " +
                                 std::to_string(kMaxManifestSize) + " bytes"));
      }
      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return Status{};
    });
    if (!head) {
      last_error = head.error();
      continue;
    }
    // Records no error of its own: if every endpoint answers like this, the check ends with
    // kNoValidRelease, but a failure kept from an earlier endpoint is reported instead.
    if (head->status < 200 || head->status > 299) continue;
    // Has to precede the decoding, because a 204 has no body to parse.
    if (head->status == 204) return std::optional<Update>();

    auto json = decode_json_body(body);
    // A body that is not acceptable JSON ends the check, while JSON that is not a valid manifest
    // moves on to the next endpoint.
    if (!json) return json.error();
    auto read = read_manifest(*json);
    if (!read) {
      last_error = read.error();
      continue;
    }
    // Without this, a failure of an earlier endpoint would be returned below despite the manifest
    // just read.
    last_error.reset();
    manifest = std::move(*read);
    break;
  }

  if (last_error) return *last_error;
  if (!manifest) return make_error(std::string(errors::kNoValidRelease));

  // A downgrade is never offered; but a manifest with no package for this machine is a
  // fault even when there is nothing newer.
  bool newer = compare(manifest->version, settings_.version) > 0;
  auto entry = choose_platform(*manifest);
  if (!entry) return entry.error();
  if (!newer) return std::optional<Update>();

  // The Update gets its own copies of the settings it needs, so it can be downloaded and installed
  // after the Updater is gone.
  Update update;
  update.version = manifest->version.to_string();
  update.download_url = entry->url;
  update.signature = entry->signature;
  update.current_version = settings_.version;
  update.pubkey = settings_.pubkey;
  update.ca_pem = settings_.ca_pem;
  update.limits = settings_.limits;
  update.bundle_path = bundle_path_;
  return std::optional<Update>(std::move(update));
}

}  // namespace corvane::updater
