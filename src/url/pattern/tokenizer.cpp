/*
 * Splits pattern text into tokens in one left-to-right pass. The main loop picks a branch by the
 * code point at index_, and each branch that goes on adds a token, which moves index_ past the
 * text it covers; names and groups are first scanned ahead through next_index_. Malformed text
 * goes to one helper, where a strict policy stores an error that stops the loop and a lenient one
 * adds an invalid_character token and continues. A run without an error closes with an end token.
 */
#include "pattern/tokenizer.h"

#include <optional>
#include <utility>

#include "pattern/code_points.h"

namespace corvane::url::pattern {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next_code_point(index_);
      if (code_point_ == U'*') {
        add_token_with_default_position_and_length(TokenType::asterisk);
        continue;
      }
      if (code_point_ == U'+' || code_point_ == U'?') {
        add_token_with_default_position_and_length(TokenType::other_modifier);
        continue;
      }
      if (code_point_ == U'\\') {
        // A backslash needs a code point after it. In lenient mode the backslash itself becomes
        // the invalid token, which ends the input.
        if (index_ == input_.size() - 1) {
          if (!tokenizing_error(next_index_, index_, "ends with a lone backslash")) break;
          continue;
        }
        // The value starts after the backslash while the token's index stays on it: for "\+" at
        // position 3 the index is 3, the value is "+", and scanning resumes at 5.
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
        continue;
      }
      if (code_point_ == U'{') {
        add_token_with_default_position_and_length(TokenType::open);
        continue;
      }
      if (code_point_ == U'}') {
        add_token_with_default_position_and_length(TokenType::close);
        continue;
      }
      if (code_point_ == U':') {
        if (!name()) break;
        continue;
      }
      if (code_point_ == U'(') {
        if (!regexp()) break;
        continue;
      }
      add_token_with_default_position_and_length(TokenType::character);
    }
    // Tokens gathered before a strict error are dropped. Without an error index_ equals the input
    // size here, so the end token's value is empty.
    if (error_) return std::move(*error_);
    add_token_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // ":name". Returns false when a strict tokenizing error ends the run.
  bool name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      // The flag tells the first code point of a name from later ones. In "/:id/x" the scan starts
      // at 2, stops at the "/" at 4, and yields "id".
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) {
      // Only the colon becomes the invalid token in lenient mode; run() reads the code point after
      // it again.
      return tokenizing_error(name_start, index_, "has a ':' that is not followed by a group name");
    }
    add_token_with_default_length(TokenType::name, name_position, name_start);
    return true;
  }

  // "(regexp)". Returns false when a strict tokenizing error ends the run.
  bool regexp() {
    // Starts at 1 for the parenthesis run() has already read. Brackets get no special treatment,
    // so an unescaped parenthesis between them counts too.
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (!is_ascii(code_point_)) {
        // The errors in this method pass regexp_start as the next position, so a lenient run marks
        // just the "(" as invalid and tokenizes what follows as ordinary pattern text.
        return tokenizing_error(regexp_start, index_,
                                "has a non-ASCII character in a regular expression group");
      }
      if (regexp_position == regexp_start && code_point_ == U'?') {
        return tokenizing_error(regexp_start, index_,
                                "has a regular expression group that starts with '?'");
      }
      if (code_point_ == U'\\') {
        if (regexp_position == input_.size() - 1) {
          return tokenizing_error(regexp_start, index_,
                                  "ends with a backslash inside a regular expression group");
        }
        // Stepping over the escaped code point keeps "\(" and "\)" from changing the depth.
        get_next_code_point();
        if (!is_ascii(code_point_)) {
          return tokenizing_error(regexp_start, index_,
                                  "has a non-ASCII character in a regular expression group");
        }
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == U')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == U'(') {
        ++depth;
        if (regexp_position == input_.size() - 1) {
          return tokenizing_error(regexp_start, index_,
                                  "has a regular expression group that is not closed");
        }
        // Peeks one code point ahead, since a nested group must begin with "(?"; next_index_ is
        // then put back so that the next round scans the "?".
        const std::size_t temporary_position = next_index_;
        seek_and_get_next_code_point(temporary_position);
        if (code_point_ != U'?') {
          return tokenizing_error(
              regexp_start, index_,
              "has a capturing group inside a regular expression group (use \"(?:...)\")");
        }
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) {
      return tokenizing_error(regexp_start, index_,
                              "has a regular expression group that is not closed");
    }
    // Leaves out the closing parenthesis: for "(ab)" at position 0 the start is 1 and the position
    // after ")" is 4, so the length is 2; "()" gives 0.
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) {
      return tokenizing_error(regexp_start, index_, "has an empty regular expression group");
    }
    add_token(TokenType::regexp, regexp_position, regexp_start, regexp_length);
    return true;
  }

  void get_next_code_point() {
    code_point_ = input_[next_index_];
    ++next_index_;
  }
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // Must come before index_ moves, because index_ still marks the token's first code point. The
    // text is copied, so tokens do not depend on the input's lifetime.
    tokens_.push_back(
        Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // Strict: records the error and returns false. Lenient: the offending text becomes an
  // invalid_character token and tokenizing goes on.
  bool tokenizing_error(std::size_t next_position, std::size_t value_position, const char* what) {
    if (policy_ == TokenizePolicy::strict) {
      error_ = make_error("the pattern " + std::string(what) + " (at position " +
                          std::to_string(index_) + ")");
      return false;
    }
    add_token_with_default_length(TokenType::invalid_character, next_position, value_position);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  std::optional<Error> error_;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace corvane::url::pattern
