// A GET request over libcurl with certificate and host-name verification on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvane/https_endpoint.h"
#include "corvane/result.h"

namespace corvane::updater {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Schemes the request and its redirects may use, in libcurl's list form ("https").
  std::string protocols = std::string(kHttpsScheme);
  // PEM of the certificate authority to trust instead of the system's store.
  std::optional<std::string> ca_pem;
  // Longest wait for the connection, TLS handshake included.
  std::chrono::seconds connect_timeout{30};
  // A response that delivers no data for this long fails, so that a server that accepts
  // and then says nothing cannot hold a run for ever.
  std::chrono::seconds stall_timeout{30};
};

struct HttpHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response

  // The first value of a header, by case-insensitive name.
  std::optional<std::string> header(std::string_view name) const;
};

// Receives the body of a 2xx response chunk by chunk; the head is complete by then. A
// failure it returns stops the transfer and becomes the request's error.
using BodySink = std::function<Status(const HttpHead& head, std::span<const std::byte> chunk)>;

// Sends the request and follows redirects (at most 10). Returns the final head; the body
// of a response outside 2xx is not read. A failure to connect, to verify the peer or to
// read the body is an error with libcurl's description.
Result<HttpHead> http_get(const HttpRequest& request, const BodySink& sink);

}  // namespace corvane::updater
