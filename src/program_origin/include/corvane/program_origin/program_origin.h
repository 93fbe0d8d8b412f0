// The program origin: where the program serves its own embedded page (a custom URI scheme
// of the web view, registered as secure). Pages there count as local for the permission
// check. The scheme is not "corvane", which is the deep-link scheme.
#pragma once

#include <string_view>

#include "corvane/url/url.h"

namespace corvane::program_origin {

inline constexpr std::string_view kScheme = "corvane-app";
inline constexpr std::string_view kHost = "localhost";
// The root of the embedded assets, as the window loads it.
inline constexpr std::string_view kUrl = "corvane-app://localhost/";

// True when `page` has the program origin's scheme and host (any path, query, fragment).
bool is_program_origin(const url::Url& page);

}  // namespace corvane::program_origin
