// The one rule for what the program treats as a secure endpoint: the URL's scheme, in
// the form the URL parser gives it (lower case, without the colon), is exactly "https".
// The page's navigation, the sign-in URL, the updater's endpoints and its transfers all
// follow it.
#pragma once

#include <string_view>

#include "corvane/result.h"

namespace corvane {

inline constexpr std::string_view kHttpsScheme = "https";

inline constexpr std::string_view kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

bool is_https(std::string_view scheme);

// The rule for a configured endpoint: an error with kInsecureEndpointMessage when
// `scheme` is not https.
Status require_https_endpoint(std::string_view scheme);

}  // namespace corvane
