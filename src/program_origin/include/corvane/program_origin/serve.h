// What the program answers for a request on the program origin (corvane-app://localhost/):
// the embedded asset for the path, decompressed, with its media type and, for pages, the
// Content-Security-Policy header built from the configured page policy. Only these
// responses carry that header; the service's pages never get it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/result.h"

namespace corvane::program_origin {

struct Response {
  int status = 200;
  std::string media_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// An error means "not found" (or an asset that does not decompress): the request fails.
Result<Response> serve(const config::AppConfig& config, std::string_view request_path);

}  // namespace corvane::program_origin
