/*
 * Measures the text sequence by sequence and copies it only once the cut is known.
 */
#include "corvane/text_excerpt.h"

#include "corvane/utf8.h"

namespace corvane {

std::string text_excerpt(std::string_view text, std::size_t length) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size(); ++characters) {
    // Tested only while bytes remain, so exactly `length` characters get no ellipsis.
    if (characters == length) return std::string(text.substr(0, end)) + "\u2026";
    const std::size_t sequence = utf8_sequence_length(text, end);
    end += sequence == 0 ? 1 : sequence;
  }
  return std::string(text);
}

}  // namespace corvane
