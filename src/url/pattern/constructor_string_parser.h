// The standard's constructor-string parser: splits "https://*.example.com:8443/a?q#h" into
// component pattern texts without interpreting them, the way a URL is split, but aware
// of pattern syntax ("{...}" groups, ":name", "(regexp)", escapes).
#pragma once

#include <string_view>

#include "corvane/result.h"
#include "corvane/url/pattern.h"

namespace corvane::url::pattern {

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace corvane::url::pattern
