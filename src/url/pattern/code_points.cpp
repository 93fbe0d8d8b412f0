#include "pattern/code_points.h"

#include <algorithm>

#include "pattern/id_ranges.h"

namespace corvane::url::pattern {

using corvane::decode_utf8;
using corvane::kReplacementCharacter;

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

char32_t first_code_point(std::string_view utf8) {
  std::size_t pos = 0;
  return decode_utf8(utf8, pos);
}

char32_t last_code_point(std::string_view utf8) {
  // Step back over at most three continuation bytes to the start of the last sequence.
  std::size_t start = utf8.size() - 1;
  for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80;
       ++i) {
    --start;
  }
  std::size_t pos = start;
  const char32_t c = decode_utf8(utf8, pos);
  // Decoding must end exactly at the end of the text. For "a" followed by a stray byte 0x80 the
  // walk steps back to "a", decoding stops at 1 of 2 bytes, and the result is U+FFFD instead of
  // "a".
  return pos == utf8.size() ? c : kReplacementCharacter;
}

bool is_ascii(char32_t c) {
  return c < 0x80;
}
bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
  // The first range that ends at or after c is the only one that can hold it.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const CodePointRange& r, char32_t v) { return r.last < v; });
  return it != ranges.end() && it->first <= c;
}

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$') return true;
  if (first) return c == U'_' || in_ranges(id_start_ranges(), c);
  return c == 0x200C || c == 0x200D || in_ranges(id_continue_ranges(), c);
}

}  // namespace corvane::url::pattern
