// The one form of the updater's requests, the check's and the download's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/semver.h"
#include "corvane/updater/updater.h"
#include "http_client.h"

namespace corvane::updater {

// A GET of `url` accepting `accept`, sent as the running `version` (user_agent), with the
// updater's certificate authority and limits. Only HTTPS, redirects included: the manifest
// decides what is downloaded, and what is downloaded runs with the user's rights once
// installed.
HttpRequest updater_request(std::string url, std::string_view accept, const Version& version,
                            const std::optional<std::string>& ca_pem, const RequestLimits& limits);

}  // namespace corvane::updater
