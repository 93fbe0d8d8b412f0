// The embedded pages: filling a page template with flavour values, and the hashes of its
// inline scripts that the content policy header allows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"
#include "declared_data.h"

namespace corvane::config_gen {

// `value` as the inside of a double-quoted JavaScript string in an HTML script element:
// quotes, backslashes and control characters escaped, and "<" written as \x3C so that no
// value can close the script element.
std::string escape_for_script_string(std::string_view value);

// The page template with each "${name}" replaced by the escaped flavour value.
Result<std::string> fill_page_template(std::string_view page, const FlavorValues& values);

// The text between the opening and closing tags of each inline script (a script element
// without a src attribute), in document order, exactly as written.
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-<standard Base64 of the SHA-256 digest of text>'".
std::string csp_sha256_source(std::string_view text);

}  // namespace corvane::config_gen
