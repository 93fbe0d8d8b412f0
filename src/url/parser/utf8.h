// UTF-8 helpers: the parser's input is UTF-8 text, and text that is not valid UTF-8 is
// read the way a browser reads it after converting to a USVString: each maximal invalid
// subsequence becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/utf8.h"

namespace corvane::url::detail {

// True when every byte is < 0x80.
bool is_ascii(std::string_view text);
// The program's UTF-8 validator, decoder, replacement and encoder.
using corvane::append_utf8;
using corvane::is_valid_utf8;
using corvane::replace_invalid_utf8;
using corvane::utf8_to_code_points;

}  // namespace corvane::url::detail
