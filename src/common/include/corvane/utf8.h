// The program's UTF-8: one validator, one decoder and one encoder. Well-formed means the byte
// sequences of the Unicode Standard's table of well-formed UTF-8 (section 3.9): no overlong forms,
// no surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no truncated sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// What a lead byte announces: the length of its sequence (0 when the byte cannot start
// one) and the range its second byte must lie in. The ranges of E0, ED, F0 and F4 are
// narrower than 80..BF; they exclude overlong forms, surrogates and code points above
// U+10FFFF. Every later byte lies in 80..BF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};
Utf8Lead utf8_lead(unsigned char byte);

// Length of the well-formed sequence that starts at text[i], or 0 when none does there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// True when all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[i] and moves `i` past it. Ill-formed input is read as
// browsers read it (the Encoding Standard's decoder): each maximal subpart of an
// ill-formed sequence becomes one U+FFFD. `i` must be below text.size().
char32_t decode_utf8(std::string_view text, std::size_t& i);

// The code points of `text`, decoded as decode_utf8() does.
std::u32string utf8_to_code_points(std::string_view text);

// `text` with every maximal ill-formed subpart replaced by U+FFFD (EF BF BD).
std::string replace_invalid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point; a surrogate or a value above U+10FFFF, which
// no UTF-8 text may hold, is appended as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace corvane
