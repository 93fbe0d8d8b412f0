/*
 * Turns a pattern's code points into the list of parts that a component is compiled from. The text
 * is tokenized first, then a single pass over the tokens sorts them into fixed text and groups.
 * Fixed text gathers in a pending buffer, which is encoded and added as one part just before the
 * next group or the end, so parts keep the order of the pattern. Every piece of literal text goes
 * through the caller's encoding callback, and the first error from tokenizing, encoding or parsing
 * ends the work.
 */
#include "pattern/pattern_parser.h"

#include <optional>
#include <utility>
#include <vector>

#include "pattern/code_points.h"
#include "pattern/tokenizer.h"

namespace corvane::url::pattern {

namespace {

// Serves one pattern: run() moves the part list out, so it can be called only once. The token list
// must finish with an end token, because try_consume reads the current token without a bounds
// check.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const ComponentOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  Result<PartList> run() {
    while (index_ < tokens_.size()) {
      // The character is taken before it is known whether a group follows. If one does, it may be
      // the group's prefix; if not, it is handled below as fixed text.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
        std::u32string prefix;
        if (char_token != nullptr) prefix = char_token->value;
        // Only the component's own prefix code point stays with the group. With "/" as the prefix,
        // "/:id" gives a group with prefix "/", while "a:id" gives fixed text "a" and a group
        // without prefix.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        if (Status s = maybe_add_part_from_pending_fixed_value(); !s) return s.error();
        const Token* modifier_token = try_consume_modifier();
        if (Status s = add_part(prefix, name_token, regexp_or_wildcard_token, U"", modifier_token);
            !s) {
          return s.error();
        }
        continue;
      }
      const Token* fixed_token = char_token;
      if (fixed_token == nullptr) fixed_token = try_consume(TokenType::escaped_character);
      if (fixed_token != nullptr) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      if (try_consume(TokenType::open) != nullptr) {
        // For "{text}" this takes everything up to the brace, so the suffix comes out empty.
        // Braces hold at most one name or regexp; a second one, or a nested "{", fails the check
        // for the closing brace.
        const std::u32string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
        const std::u32string suffix = consume_text();
        if (try_consume(TokenType::close) == nullptr) {
          return unexpected_token("a '}' was expected");
        }
        const Token* modifier_token = try_consume_modifier();
        if (Status s =
                add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token);
            !s) {
          return s.error();
        }
        continue;
      }
      if (Status s = maybe_add_part_from_pending_fixed_value(); !s) return s.error();
      if (try_consume(TokenType::end) == nullptr) {
        return unexpected_token("it has a character out of place");
      }
    }
    return std::move(parts_);
  }

 private:
  // Moves on only when the type matches, so a failed attempt costs nothing. The pointer stays
  // valid because tokens_ is not changed after construction.
  const Token* try_consume(TokenType type) {
    const Token& next = tokens_[index_];
    if (next.type != type) return nullptr;
    ++index_;
    return &next;
  }
  // An asterisk is a modifier only in this position, right after a group: in "**" the first is the
  // wildcard and the second its modifier.
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    if (token != nullptr) return token;
    return try_consume(TokenType::asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    // After a name the asterisk is left for try_consume_modifier, so ":id*" is a repeated named
    // group and not a name followed by a wildcard.
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::asterisk);
    return token;
  }
  std::u32string consume_text() {
    std::u32string result;
    for (;;) {
      const Token* token = try_consume(TokenType::character);
      if (token == nullptr) token = try_consume(TokenType::escaped_character);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  Error unexpected_token(const char* what) const {
    return make_error("the pattern cannot be read at position " +
                      std::to_string(tokens_[index_].index) + ": " + what);
  }

  Result<std::string> encode(const std::u32string& text) const { return encode_(to_utf8(text)); }

  // Text that canonicalizes to nothing (a line feed in a path) adds no part: an empty
  // fixed-text part matches what no part matches, but the pattern string written for it
  // would put its neighbours side by side ("*" then "*" reads as one wildcard and its
  // modifier), so that the string read again made another pattern.
  Status maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    Result<std::string> encoded = encode(pending_fixed_value_);
    if (!encoded) return encoded.error();
    pending_fixed_value_.clear();
    if (encoded->empty()) return {};
    parts_.push_back(
        Part{PartType::fixed_text, std::move(encoded.value()), PartModifier::none, "", "", ""});
    return {};
  }

  Status add_part(const std::u32string& prefix, const Token* name_token,
                  const Token* regexp_or_wildcard_token, const std::u32string& suffix,
                  const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token != nullptr) {
      if (modifier_token->value == U"?") modifier = PartModifier::optional;
      if (modifier_token->value == U"*") modifier = PartModifier::zero_or_more;
      if (modifier_token->value == U"+") modifier = PartModifier::one_or_more;
    }
    // Braces without a modifier only group text, so their content joins the pending text: "{a}b"
    // becomes the single fixed part "ab".
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
        modifier == PartModifier::none) {
      pending_fixed_value_ += prefix;
      return {};
    }
    // The text before this group must be added first, or the parts would be out of order.
    if (Status s = maybe_add_part_from_pending_fixed_value(); !s) return s;
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
      // "{text}?": optional fixed text. The suffix is empty here: the parser only
      // reaches this point for a group without name and regexp.
      if (prefix.empty()) return {};
      Result<std::string> encoded = encode(prefix);
      if (!encoded) return encoded.error();
      if (encoded->empty()) return {};  // "{\n}?", as "{}?": nothing to make optional
      parts_.push_back(
          Part{PartType::fixed_text, std::move(encoded.value()), modifier, "", "", ""});
      return {};
    }

    PartType type = PartType::regexp;
    std::string regexp_value;
    if (regexp_or_wildcard_token == nullptr) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard_token->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = to_utf8(regexp_or_wildcard_token->value);
    }
    // The type is decided by the expression's text, not by how it was written, so a group that
    // spells out a wildcard's expression becomes that wildcard. The value is cleared because the
    // type already says it.
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }

    std::string name;
    if (name_token != nullptr) {
      name = to_utf8(name_token->value);
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    for (const Part& part : parts_) {
      if (part.type != PartType::fixed_text && part.name == name) {
        return make_error("the pattern has two groups named \"" + name + "\"");
      }
    }
    // Unlike pending text, the prefix and suffix are encoded even when empty, so the callback must
    // accept an empty string.
    Result<std::string> encoded_prefix = encode(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    Result<std::string> encoded_suffix = encode(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(encoded_prefix.value()), std::move(encoded_suffix.value())});
    return {};
  }

  std::vector<Token> tokens_;
  // This and the callback are references to the caller's objects, which must outlive the parser.
  const ComponentOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_regexp_;
  PartList parts_;
  std::u32string pending_fixed_value_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

Result<PartList> parse_pattern_string(std::u32string_view input, const ComponentOptions& options,
                                      const EncodingCallback& encode) {
  Result<std::vector<Token>> tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return tokens.error();
  return PatternParser(std::move(tokens.value()), options, encode).run();
}

}  // namespace corvane::url::pattern
