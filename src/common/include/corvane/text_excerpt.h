// The beginning of a text that may be long, for a message that quotes it: an error that
// names what a page sent, a dialog that shows a link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// How much of a page's input an error text quotes, in characters.
inline constexpr std::size_t kQuotedInputLength = 200;

// `text` itself when it has at most `length` characters, otherwise its first `length`
// characters followed by "…". A character is a well-formed UTF-8 sequence or, where
// there is none, one byte; the cut never splits a sequence.
std::string text_excerpt(std::string_view text, std::size_t length);

// text_excerpt of a page's input, at kQuotedInputLength.
inline std::string quoted_input(std::string_view text) {
  return text_excerpt(text, kQuotedInputLength);
}

}  // namespace corvane
