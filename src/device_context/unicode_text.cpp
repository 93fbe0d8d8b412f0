#include "unicode_text.h"

#include <cstdint>

namespace corvane::device_context {
namespace {

unsigned char byte_at(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point starting at `i` of valid UTF-8 and returns its length.
size_t decode(std::string_view text, size_t i, char32_t& out) {
  unsigned char lead = byte_at(text, i);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = length == 1   ? lead
                   : length == 2 ? lead & 0x1Fu
                   : length == 3 ? lead & 0x0Fu
                                 : lead & 0x07u;
  for (size_t k = 1; k < length; ++k) value = (value << 6) | (byte_at(text, i + k) & 0x3Fu);
  out = value;
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = byte_at(text, i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    // The allowed range of the second byte narrows for E0 (no overlongs), ED (no
    // surrogates), F0 (no overlongs) and F4 (nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    unsigned char second = byte_at(text, i + 1);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if (!is_continuation(byte_at(text, i + k))) return false;
    }
    i += length;
  }
  return true;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t word_start = std::string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    size_t length = decode(text, i, c);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += length;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // one past the last code point that is not white space
  bool seen = false;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    size_t length = decode(text, i, c);
    if (!is_white_space(c)) {
      if (!seen) begin = i;
      seen = true;
      end = i + length;
    }
    i += length;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace corvane::device_context
