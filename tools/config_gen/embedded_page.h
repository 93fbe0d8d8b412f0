// The embedded pages: the hashes of their inline scripts that the content policy header
// allows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::config_gen {

// The text between the opening and closing tags of each inline script (a script element
// without a src attribute), in document order, exactly as written.
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-<standard Base64 of the SHA-256 digest of text>'".
std::string csp_sha256_source(std::string_view text);

}  // namespace corvane::config_gen
