// The request URL of a manifest endpoint: its placeholders filled in.
#pragma once

#include <string>
#include <string_view>

#include "corvane/semver.h"

namespace corvane::updater {

// The running version as it goes into a URL: control bytes, "+" and every non-ASCII byte
// percent-encoded with upper-case hex digits.
std::string encode_version_for_url(std::string_view version_text);

// Plain text replacement, in this order: the percent-encoded forms that braces take in a
// URL path ("%7B%7Bcurrent_version%7D%7D", ...), then the literal "{{current_version}}",
// "{{target}}", "{{arch}}", "{{bundle_type}}".
std::string fill_endpoint_placeholders(std::string_view endpoint, const Version& current);

}  // namespace corvane::updater
