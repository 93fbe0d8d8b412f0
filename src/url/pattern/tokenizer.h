// The pattern tokenizer of the URL Pattern standard: splits pattern text into the tokens
// that the pattern parser and the constructor-string parser work on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane::url::pattern {

enum class TokenType {
  open,               // "{"
  close,              // "}"
  regexp,             // "(...)"; the value is the text between the parentheses
  name,               // ":name"; the value is the name
  character,          // any other code point
  escaped_character,  // "\x"; the value is the escaped code point
  other_modifier,     // "?" or "+"
  asterisk,           // "*"
  end,                // after the last code point
  invalid_character,  // only with the lenient policy: what would have been an error
};

struct Token {
  TokenType type = TokenType::end;
  std::size_t index = 0;  // position of the token's first code point in the input
  std::u32string value;
};

// Strict: malformed text is an Error. Lenient: it becomes invalid_character tokens, which
// the constructor-string parser uses to find component boundaries in text that the
// pattern parser will later reject or accept component by component.
enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace corvane::url::pattern
