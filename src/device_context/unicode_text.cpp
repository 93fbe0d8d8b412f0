/*
 * Walks UTF-8 text forward one code point at a time, so multi-byte spaces are matched whole and
 * cuts fall between characters. The results are views into the caller's buffer, which must outlive
 * them.
 */
#include "unicode_text.h"

#include "corvane/utf8.h"

namespace corvane::device_context {
namespace {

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
      // U+200B, the zero-width space, lacks the property and so stays inside a word.
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t word_start = std::string_view::npos;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    // decode_utf8 moves i past the code point; nothing else advances the loop.
    if (is_white_space(decode_utf8(text, i))) {
      if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  // A word that runs to the end of the text has no white space to close it.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // one past the last code point that is not white space
  bool seen = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    if (!is_white_space(decode_utf8(text, i))) {
      if (!seen) begin = start;
      seen = true;
      // Inner spaces survive because end moves on with each later word: " ac attached " gives
      // begin 1, end 12.
      end = i;
    }
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace corvane::device_context
