// A shortcut for the URLs the program parses most: "http(s)://host[:port]/path?query#
// fragment" in plain ASCII with an ordinary domain. For such input it builds exactly the
// record the basic URL parser's state machine would, in one pass; anything else (and
// anything doubtful) is left to the state machine.
#pragma once

#include <optional>
#include <string_view>

#include "corvane/url/url.h"

namespace corvane::url::detail {

// The record for `input`, or nullopt when the input is not of the simple form (the
// caller then runs the state machine, which also reports all failures). A base URL
// never changes the result for input of this form.
std::optional<UrlRecord> parse_simple_http_url(std::string_view input);

// The state machine alone, without the shortcut (for tests comparing the two).
Result<UrlRecord> basic_parse_without_shortcut(std::string_view input, const UrlRecord* base);

}  // namespace corvane::url::detail
