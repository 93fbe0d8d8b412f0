// Serving the embedded assets on the program origin: finding the asset for a request
// path, decompressing it, and the Content-Security-Policy header that goes with a page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/config/app_config.h"
#include "corvane/result.h"

namespace corvane::config {

// The asset for a request path on the program origin, or nullptr (not found). The path
// loses one trailing "/" and is percent-decoded (bytes that are not UTF-8 become U+FFFD);
// then "/<path>", "/<path>.html", "/<path>/index.html" and "/index.html" are tried in
// that order, an empty path meaning "index.html".
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets,
                                std::string_view request_path);

// The asset's bytes, decompressed (done on every request; nothing is cached).
Result<std::string> decompress(const EmbeddedAsset& asset);

// The Content-Security-Policy header value for an asset whose key ends in ".html", built
// from the configured page policy plus the asset's inline-script hashes under script-src
// (with 'self'); nullopt for any other asset.
std::optional<std::string> content_security_policy_header(std::string_view policy,
                                                          const EmbeddedAsset& asset);

}  // namespace corvane::config
