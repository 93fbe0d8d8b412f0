#include "unicode_text.h"

namespace corvane::device_context {
namespace {

unsigned char byte_at(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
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
