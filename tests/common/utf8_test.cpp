#include "corvane/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, WellFormedSequencesOnly) {
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two bytes, lowest", "\xC2\x80", true},
      {"three bytes, lowest", "\xE0\xA0\x80", true},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"first after surrogates", "\xEE\x80\x80", true},
      {"U+FFFF", "\xEF\xBF\xBF", true},
      {"four bytes, lowest", "\xF0\x90\x80\x80", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"mixed text", "pr\xC3\xA8s \xE2\x82\xAC \xF0\x9F\x94\x8B", true},
      {"overlong slash, two bytes", "\xC0\xAF", false},
      {"overlong, C1 lead", "\xC1\xBF", false},
      {"overlong, three bytes", "\xE0\x9F\xBF", false},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"surrogate U+DFFF", "\xED\xBF\xBF", false},
      {"surrogate pair as CESU-8", "\xED\xA0\xBD\xED\xB4\x8B", false},
      {"U+110000", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"FF byte", "a\xFF", false},
      {"lone continuation", "\x80", false},
      {"truncated two bytes", "\xC3", false},
      {"truncated three bytes", "\xE2\x82", false},
      {"truncated four bytes", "\xF0\x9F\x94", false},
      {"truncated before ASCII", "\xE2\x82z", false},
      {"bad third byte", "\xE2\x82\xC0", false},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
  }
}

TEST(Utf8, SequenceLengthAtAnOffset) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B\xFF\xE2\x82";
  EXPECT_EQ(utf8_sequence_length(text, 0), 1u);
  EXPECT_EQ(utf8_sequence_length(text, 1), 2u);
  EXPECT_EQ(utf8_sequence_length(text, 3), 3u);
  EXPECT_EQ(utf8_sequence_length(text, 6), 4u);
  EXPECT_EQ(utf8_sequence_length(text, 10), 0u);  // not a lead byte
  EXPECT_EQ(utf8_sequence_length(text, 11), 0u);  // cut off by the end
}

}  // namespace
}  // namespace corvane
