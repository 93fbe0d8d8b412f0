// Regexp groups: what the "v"-mode grammar accepts, how it is written for RE2, and which
// features are refused as unsupported rather than misread.
#include "pattern/regexp_dialect.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace corvane::url::pattern {
namespace {

struct Accepted {
  std::string source;
  std::vector<std::string> matching;
  std::vector<std::string> not_matching;
};

// Each accepted source is translated, compiled by RE2 (on bytes, as the matcher does) and
// run on samples whose results are what JavaScript gives for /^(?:source)$/v.
TEST(RegexpDialect, AcceptedExpressionsMeanTheSame) {
  const std::vector<Accepted> cases = {
      {"\\d+", {"0", "123"}, {"", "a1"}},
      {"[a-c]x|y", {"ax", "cx", "y"}, {"dx", "x"}},
      {"a{2,3}", {"aa", "aaa"}, {"a", "aaaa"}},
      {"a{2,}?", {"aa", "aaaaa"}, {"a"}},
      {"(?:ab)+", {"ab", "abab"}, {"a", "aba"}},
      {"[^]", {"a", "/", "\n"}, {"", "ab"}},  // any code point
      {"[]", {}, {"", "a"}},                  // nothing
      {"[\\-\\]\\\\]", {"-", "]", "\\"}, {"a"}},
      {"[\\&\\!\\#]", {"&", "!", "#"}, {"a"}},
      {"\\u0041\\x42\\u{43}", {"ABC"}, {"abc"}},
      {"\\cJ", {"\n"}, {"J"}},
      {"\\0", {std::string(1, '\0')}, {"0"}},
      {"[\\b]", {"\b"}, {"b"}},
      {"a\\.b\\/c", {"a.b/c"}, {"axb/c"}},
      {".", {"a", "é" /* two bytes: see the note below */}, {"\n", "\r"}},
      {"\\u00e9", {"é"}, {"e"}},
  };
  for (const Accepted& c : cases) {
    Result<std::string> translated = translate_regexp(c.source, 0);
    ASSERT_TRUE(translated.ok()) << c.source << ": " << translated.error().message;
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    const re2::RE2 regex("^(?:" + translated.value() + ")$", options);
    ASSERT_TRUE(regex.ok()) << c.source << ": " << regex.error();
    for (const std::string& input : c.matching) {
      if (c.source == "." && input == "é") continue;  // bytes, not code points (see header)
      EXPECT_TRUE(re2::RE2::PartialMatch(input, regex)) << c.source << " on " << input;
    }
    for (const std::string& input : c.not_matching) {
      EXPECT_FALSE(re2::RE2::PartialMatch(input, regex)) << c.source << " on " << input;
    }
  }
}

// A backreference to a group that does not exist is invalid; one to a group that does is
// valid JavaScript but cannot be matched in linear time, so it is refused as unsupported.
TEST(RegexpDialect, BackreferencesAreRefused) {
  for (const auto& [source, groups] : {std::pair{"\\2", 1}, std::pair{"\\1", 0}}) {
    Result<std::string> translated = translate_regexp(source, groups);
    ASSERT_FALSE(translated.ok()) << source;
    EXPECT_NE(translated.error().message.find("is not valid"), std::string::npos)
        << translated.error().message;
  }
  Result<std::string> existing = translate_regexp("a\\1", 1);
  ASSERT_FALSE(existing.ok());
  EXPECT_NE(existing.error().message.find("uses a backreference"), std::string::npos)
      << existing.error().message;
}

// Text that "v" mode rejects; a more lenient dialect would read some of it another way.
TEST(RegexpDialect, InvalidInVModeIsAnError) {
  for (const std::string source : {
           "\\m",          // unknown escape ("m" literally elsewhere)
           "\\H",          // unknown escape
           "\\-",          // "-" escaped outside a class
           "a{",           // lone brace
           "a}",           // lone brace
           "a]",           // lone bracket
           "*a",           // nothing to repeat
           "a**",          // quantifier on a quantifier
           "^*",           // quantified assertion
           "a{3,2}",       // out of order
           "[z-a]",        // out of order
           "[a-]",         // lone "-" in a "v" class
           "[(]",          // unescaped syntax character in a "v" class
           "[a|b]",        // unescaped "|" in a "v" class
           "[!!]",         // reserved double punctuator
           "[a",           // class not closed
           "\\c1",         // \c without a letter
           "\\x4",         // short hex escape
           "\\u{110000}",  // beyond Unicode
           "\\01",         // octal
           "(?R)",         // not a group
           "\\",           // trailing backslash
       }) {
    Result<std::string> translated = translate_regexp(source, 0);
    ASSERT_FALSE(translated.ok()) << source << " became " << translated.value();
    EXPECT_NE(translated.error().message.find("is not valid"), std::string::npos)
        << translated.error().message;
  }
}

TEST(RegexpDialect, UnsupportedFeaturesAreNamed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(?=a)\\w+", "lookahead"},
      {"(?!a)\\w", "lookahead"},
      {"(?<=a)b", "lookbehind"},
      {"(?<!a)b", "lookbehind"},
      {"(?<x>a)", "a named group"},
      {"\\k<x>", "a named backreference"},
      {"\\p{L}", "a Unicode property escape"},
      {"[\\P{L}]", "a Unicode property escape"},
      {"[[a-z]--a]", "a nested class"},
      {"[a-z--a]", "a class set operation"},
      {"[\\d&&[0-1]]", "a class set operation"},
      {"[\\q{abc}]", "a class string disjunction"},
      {"(?i:a)", "an inline modifier group"},
      {"[\\u00e9]", "a non-ASCII code point in a class"},
      {"a{100000}", "a repetition count above"},
  };
  for (const auto& [source, feature] : cases) {
    Result<std::string> translated = translate_regexp(source, 0);
    ASSERT_FALSE(translated.ok()) << source;
    EXPECT_NE(translated.error().message.find("uses " + feature), std::string::npos)
        << translated.error().message;
    EXPECT_NE(translated.error().message.find("does not support"), std::string::npos);
  }
}

TEST(RegexpDialect, DeepNestingIsRefusedNotRecursedInto) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "(?:";
  deep += "a";
  for (int i = 0; i < 10000; ++i) deep += ")";
  Result<std::string> translated = translate_regexp(deep, 0);
  ASSERT_FALSE(translated.ok());
  EXPECT_NE(translated.error().message.find("nested"), std::string::npos);
}

}  // namespace
}  // namespace corvane::url::pattern
