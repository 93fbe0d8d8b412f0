// Code points for the pattern tokenizer and parser. The URL Pattern standard reads its
// inputs as sequences of code points; the program passes UTF-8 text around. These helpers
// convert between the two the way a browser turns a string into a USVString: a byte
// sequence that is not valid UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "corvane/utf8.h"

namespace corvane::url::pattern {

using corvane::utf8_to_code_points;
std::string to_utf8(std::u32string_view code_points);
using corvane::append_utf8;

// The first / last code point of UTF-8 text (U+FFFD for a broken sequence); the text must
// not be empty.
char32_t first_code_point(std::string_view utf8);
char32_t last_code_point(std::string_view utf8);

bool is_ascii(char32_t c);
bool is_ascii_digit(char32_t c);
bool is_ascii_hex_digit(char32_t c);

// A code point that may appear in a group name: JavaScript's IdentifierStart (ID_Start,
// "$", "_") for the first one, IdentifierPart (ID_Continue, "$", ZWNJ, ZWJ) after it.
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace corvane::url::pattern
