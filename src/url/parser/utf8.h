// UTF-8 helpers: the parser's input is UTF-8 text, and text that is not valid UTF-8 is
// read the way a browser reads it after converting to a USVString: each maximal invalid
// subsequence becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/utf8.h"

namespace corvane::url::detail {

// True when every byte is < 0x80.
bool is_ascii(std::string_view text);
// The program's one UTF-8 validator.
using corvane::is_valid_utf8;
// `text` with every ill-formed subsequence replaced by U+FFFD (EF BF BD).
std::string replace_invalid_utf8(std::string_view text);

// Decodes well-formed UTF-8 (call replace_invalid_utf8 first for untrusted text).
std::vector<char32_t> utf8_to_code_points(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);

}  // namespace corvane::url::detail
