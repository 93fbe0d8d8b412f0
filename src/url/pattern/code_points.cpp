#include "pattern/code_points.h"

#include <unicode/uchar.h>

namespace corvane::url::pattern {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it. Follows the WHATWG Encoding Standard's
// UTF-8 decoder: a maximal invalid subpart becomes one U+FFFD.
char32_t decode_one(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos++);
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t cp = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    cp = lead & 0x07u;
  } else {
    return kReplacement;
  }
  for (std::size_t i = 0; i < needed; ++i) {
    if (pos >= s.size()) return kReplacement;
    const unsigned char next = byte(pos);
    if (next < lower || next > upper) return kReplacement;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (next & 0x3Fu);
    ++pos;
  }
  return cp;
}

}  // namespace

std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(decode_one(utf8, pos));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;  // a lone surrogate is no scalar value
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

char32_t first_code_point(std::string_view utf8) {
  std::size_t pos = 0;
  return decode_one(utf8, pos);
}

char32_t last_code_point(std::string_view utf8) {
  // Step back over at most three continuation bytes to the start of the last sequence.
  std::size_t start = utf8.size() - 1;
  for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80;
       ++i) {
    --start;
  }
  std::size_t pos = start;
  const char32_t c = decode_one(utf8, pos);
  return pos == utf8.size() ? c : kReplacement;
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

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$') return true;
  const auto cp = static_cast<UChar32>(c);
  if (first) return c == U'_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

}  // namespace corvane::url::pattern
