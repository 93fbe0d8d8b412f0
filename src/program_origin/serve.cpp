/*
 * Answers a request from the embedded assets: the path is looked up, the asset decompressed and
 * the response filled, with a failure of either of the first two steps returned before a response
 * exists.
 */
#include "corvane/program_origin/serve.h"

#include "corvane/config/assets.h"

namespace corvane::program_origin {

Result<Response> serve(const config::AppConfig& config, std::string_view request_path) {
  const config::EmbeddedAsset* asset = config::find_asset(config.assets, request_path);
  if (asset == nullptr) return make_error("Asset `" + std::string(request_path) + "` not found");
  auto body = config::decompress(*asset);
  if (!body) return body.error();
  Response response;
  response.media_type = asset->mime.empty() ? "application/octet-stream" : asset->mime;
  response.body = std::move(*body);
  // The policy is worked out per asset; without one the header is left out.
  if (auto policy =
          config::content_security_policy_header(config.content_security_policy, *asset)) {
    response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  }
  return response;
}

}  // namespace corvane::program_origin
