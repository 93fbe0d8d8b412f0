#include "corvane/text_excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(TextExcerpt, KeepsShortTextsAndCutsLongOnesAtACharacterWithAnEllipsis) {
  const struct {
    std::string text;
    std::size_t length;
    std::string excerpt;
  } cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      // Characters, not bytes: a sequence is never split.
      {"\u00e9\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
      {"a\U0001F600b", 2, "a\U0001F600\u2026"},
      // A byte that starts no sequence counts as one character.
      {"\xff\xfe\xfd", 2, "\xff\xfe\u2026"},
      {"abc", 0, "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_excerpt(c.text, c.length), c.excerpt) << c.text;
  }
}

TEST(TextExcerpt, APagesInputIsQuotedAtAFewHundredCharacters) {
  const std::string huge(10 * 1024 * 1024, 'x');
  const std::string quoted = quoted_input(huge);
  EXPECT_EQ(quoted, std::string(kQuotedInputLength, 'x') + "\u2026");
  EXPECT_EQ(quoted_input("get_device_battery"), "get_device_battery");
}

}  // namespace
}  // namespace corvane
