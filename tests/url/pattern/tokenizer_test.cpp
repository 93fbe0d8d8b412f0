// The pattern tokenizer: token kinds and values, and what the two policies do with
// malformed text.
#include "pattern/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/code_points.h"

namespace corvane::url::pattern {
namespace {

// One letter per token kind, so a token list reads as a short string.
char kind_letter(TokenType type) {
  switch (type) {
    case TokenType::open:
      return '{';
    case TokenType::close:
      return '}';
    case TokenType::regexp:
      return 'R';
    case TokenType::name:
      return 'N';
    case TokenType::character:
      return 'c';
    case TokenType::escaped_character:
      return 'e';
    case TokenType::other_modifier:
      return 'm';
    case TokenType::asterisk:
      return '*';
    case TokenType::end:
      return '$';
    case TokenType::invalid_character:
      return '!';
  }
  return '?';
}

struct Tokenized {
  std::string kinds;
  std::vector<std::string> values;
};

Tokenized run(const std::string& input, TokenizePolicy policy) {
  Result<std::vector<Token>> tokens = tokenize(utf8_to_code_points(input), policy);
  EXPECT_TRUE(tokens.ok()) << input << ": " << (tokens ? "" : tokens.error().message);
  Tokenized out;
  if (!tokens) return out;
  for (const Token& token : tokens.value()) {
    out.kinds.push_back(kind_letter(token.type));
    out.values.push_back(to_utf8(token.value));
  }
  return out;
}

struct TokenCase {
  std::string input;
  std::string kinds;
  std::vector<std::string> values;
};

TEST(PatternTokenizer, StrictTokens) {
  const std::vector<TokenCase> cases = {
      {"/foo", "cccc$", {"/", "f", "o", "o", ""}},
      {"/:id", "cN$", {"/", "id", ""}},
      {":café", "N$", {"café", ""}},
      {":a1$_", "N$", {"a1$_", ""}},
      {":1a", "!", {}},  // a name cannot start with a digit (strict: error, checked below)
      {"(\\d+)", "R$", {"\\d+", ""}},
      {"((?:a|b))", "R$", {"(?:a|b)", ""}},
      {"(a\\))", "R$", {"a\\)", ""}},
      {"*?+", "*mm$", {"*", "?", "+", ""}},
      {"{x}?", "{c}m$", {"{", "x", "}", "?", ""}},
      {"\\:\\\\", "ee$", {":", "\\", ""}},
      {"", "$", {""}},
  };
  for (const TokenCase& c : cases) {
    if (c.kinds == "!") continue;
    const Tokenized got = run(c.input, TokenizePolicy::strict);
    EXPECT_EQ(got.kinds, c.kinds) << c.input;
    EXPECT_EQ(got.values, c.values) << c.input;
  }
}

TEST(PatternTokenizer, StrictPolicyRejectsMalformedText) {
  for (const std::string input : {
           "\\",      // backslash at the end
           ":",       // colon without a name
           ":1a",     // name starting with a digit
           ":🚲",      // emoji is not an identifier code point
           "(",       // group never closed
           "(a",      // group never closed
           "()",      // empty group
           "(?:a)",   // group starting with "?"
           "(a(b))",  // capturing group inside a group
           "(café)",  // non-ASCII inside a group
           "(a\\é)",  // escaped non-ASCII inside a group
           "(a(",     // "(" as the last code point
       }) {
    Result<std::vector<Token>> tokens =
        tokenize(utf8_to_code_points(input), TokenizePolicy::strict);
    EXPECT_FALSE(tokens.ok()) << input;
    if (!tokens) {
      EXPECT_NE(tokens.error().message.find("position"), std::string::npos);
    }
  }
}

TEST(PatternTokenizer, LenientPolicyMarksMalformedTextAndGoesOn) {
  // The constructor-string parser tokenizes leniently: "data:foobar" is a name token
  // ("foobar") after "data", while "https://" has ":" as an invalid character because
  // "/" cannot start a name.
  EXPECT_EQ(run("https://a", TokenizePolicy::lenient).kinds, "ccccc!ccc$");
  EXPECT_EQ(run("data:foobar", TokenizePolicy::lenient).kinds, "ccccN$");
  const Tokenized broken = run("a(b", TokenizePolicy::lenient);
  EXPECT_EQ(broken.kinds, "c!c$");
  EXPECT_EQ(broken.values[1], "(");
}

TEST(PatternTokenizer, TokenIndexesCountCodePoints) {
  Result<std::vector<Token>> tokens = tokenize(utf8_to_code_points("é:x"), TokenizePolicy::strict);
  ASSERT_TRUE(tokens.ok());
  ASSERT_EQ(tokens->size(), 3u);
  EXPECT_EQ((*tokens)[1].index, 1u);  // "é" is one code point, two bytes
  EXPECT_EQ((*tokens)[2].index, 3u);
}

}  // namespace
}  // namespace corvane::url::pattern
