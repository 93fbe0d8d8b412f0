/*
 * The comparison is exact and case-sensitive, so "HTTPS" or an empty scheme is refused too.
 */
#include "corvane/https_endpoint.h"

#include <string>

namespace corvane {

bool is_https(std::string_view scheme) {
  return scheme == kHttpsScheme;
}

Status require_https_endpoint(std::string_view scheme) {
  if (!is_https(scheme)) return make_error(std::string(kInsecureEndpointMessage));
  return {};
}

}  // namespace corvane
