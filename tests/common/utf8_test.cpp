/*
 * Checks reading and writing of UTF-8 on whole, broken and boundary sequences. The tables pair
 * bytes with the expected validity or code points. The loops step through the input with
 * decode_utf8, which moves the offset past what it has read, and rebuild the text with
 * append_utf8. The validity check, the sequence length and the whole-string conversions are then
 * held against those same bytes and steps, so that the functions cannot disagree unnoticed.
 */
#include "corvane/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, WellFormedSequencesOnly) {
  // Many rows sit just inside or outside a limit. E0 A0 80 is U+0800, the lowest value that needs
  // three bytes, while E0 9F BF would be U+07FF, which fits in two and is therefore overlong. In
  // the same way F4 8F BF BF is the last code point and F4 90 80 80 is one past it.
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
  // The sequences start at 0, 1, 3 and 6, with lengths 1, 2, 3 and 4. The stray FF is at 10, and
  // at 11 a three-byte lead has only two bytes left. A length of 0 means that no whole sequence
  // starts there, so a caller cannot step forward by it.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B\xFF\xE2\x82";
  EXPECT_EQ(utf8_sequence_length(text, 0), 1u);
  EXPECT_EQ(utf8_sequence_length(text, 1), 2u);
  EXPECT_EQ(utf8_sequence_length(text, 3), 3u);
  EXPECT_EQ(utf8_sequence_length(text, 6), 4u);
  EXPECT_EQ(utf8_sequence_length(text, 10), 0u);  // not a lead byte
  EXPECT_EQ(utf8_sequence_length(text, 11), 0u);  // cut off by the end
}

// Decoding reads ill-formed input as browsers do: each maximal subpart of an ill-formed
// sequence is one U+FFFD, and the byte that broke a sequence is read afresh.
TEST(Utf8, DecodingReplacesEachMaximalSubpart) {
  struct Case {
    const char* name;
    std::string input;
    std::u32string code_points;
  };
  // ED A0 80 gives three replacements: A0 may not follow ED, so ED stands alone, and then A0 and
  // 80 are each a lone continuation. F0 9F 94 E2 82 gives two, because F0 9F 94 is a good
  // beginning cut short by E2, and E2 82 is one cut short by the end.
  const std::vector<Case> cases = {
      {"well-formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B", U"a\u00E9\u20AC\U0001F50B"},
      {"truncated three bytes, then ASCII", "\xE2\x82z", U"\uFFFDz"},
      {"two truncated sequences", "\xF0\x9F\x94\xE2\x82", U"\uFFFD\uFFFD"},
      {"overlong: each byte", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate: lead, then each byte", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lone continuations", "\x80\xBF", U"\uFFFD\uFFFD"},
      {"bad third byte read afresh", "\xE2\x82\xC3\xA9", U"\uFFFD\u00E9"},
  };
  for (const Case& c : cases) {
    std::u32string decoded;
    std::string reencoded;
    // The header has no step because decode_utf8 moves i itself. It must move by at least one byte
    // even on bad input, or the loop would never end.
    for (std::size_t i = 0; i < c.input.size();) {
      const char32_t code_point = decode_utf8(c.input, i);
      decoded.push_back(code_point);
      append_utf8(reencoded, code_point);
    }
    EXPECT_EQ(decoded, c.code_points) << c.name;
    // Replacing in one call must give the same text as decoding and encoding step by step.
    EXPECT_EQ(replace_invalid_utf8(c.input), reencoded) << c.name;
    EXPECT_TRUE(is_valid_utf8(reencoded)) << c.name;
  }
}

// Every reader of UTF-8 in the program goes through this one decoder: the signature
// files' text check (valid or not), the report reader's split at white space (code points
// of valid text) and the URL parser's code points (U+FFFD for each maximal ill-formed
// subpart). One table for all three, so that none can drift from the others.
TEST(Utf8, ValidatorAndDecoderAgreeOnEveryForm) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u32string code_points;
  };
  // Strings that hold a NUL are built with an explicit length, since a plain literal would stop at
  // it. F8 is not a lead byte, so the five-byte form gives five replacements. In C3 28 the second
  // byte is an ordinary "(" and must survive beside the replacement for C3.
  const std::vector<Case> cases = {
      {"NUL", std::string("\0", 1), true, std::u32string(1, U'\0')},
      {"ASCII", "a~", true, U"a~"},
      {"two bytes, lowest", "\xC2\x80", true, U"\u0080"},
      {"two bytes, highest", "\xDF\xBF", true, U"\u07FF"},
      {"three bytes, lowest", "\xE0\xA0\x80", true, U"\u0800"},
      {"white space: em space", "\xE2\x80\x83", true, U"\u2003"},
      {"white space: ideographic space", "\xE3\x80\x80", true, U"\u3000"},
      {"U+FFFF", "\xEF\xBF\xBF", true, U"\uFFFF"},
      {"four bytes, lowest", "\xF0\x90\x80\x80", true, U"\U00010000"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
      {"overlong NUL", "\xC0\x80", false, U"\uFFFD\uFFFD"},
      {"overlong, C1 lead", "\xC1\xBF", false, U"\uFFFD\uFFFD"},
      {"overlong, three bytes", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"overlong, four bytes", "\xF0\x80\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate U+D800", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate U+DFFF", "\xED\xBF\xBF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"U+110000", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"U+1FFFFF", "\xF7\xBF\xBF\xBF", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"FE and FF", "\xFE\xFF", false, U"\uFFFD\uFFFD"},
      {"lone continuations", "\x80\xBF", false, U"\uFFFD\uFFFD"},
      {"truncated two bytes at the end", "a\xC3", false, U"a\uFFFD"},
      {"truncated three bytes at the end", "\xE2\x82", false, U"\uFFFD"},
      {"truncated four bytes at the end", "\xF0\x9F\x94", false, U"\uFFFD"},
      {"truncated, then ASCII", "\xF0\x9F\x94\x61", false, U"\uFFFDa"},
      {"bad second byte read afresh", "\xC3\x28", false, U"\uFFFD("},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    // Compared for invalid rows too, where the whole-string conversion has to place the
    // replacements.
    EXPECT_EQ(utf8_to_code_points(c.bytes), c.code_points) << c.name;
    // At a broken sequence the length is 0 although the decoder still moves on, so the step
    // comparison below holds for valid text only.
    if (!c.valid) continue;
    // Valid text decodes one whole sequence at a time and re-encodes to itself.
    std::string reencoded;
    for (std::size_t i = 0; i < c.bytes.size();) {
      // decode_utf8 changes i, so the start is kept to measure the step and to ask for the length
      // at the same place.
      const std::size_t start = i;
      const char32_t code_point = decode_utf8(c.bytes, i);
      EXPECT_EQ(i - start, utf8_sequence_length(c.bytes, start)) << c.name;
      append_utf8(reencoded, code_point);
    }
    EXPECT_EQ(reencoded, c.bytes) << c.name;
  }
}

TEST(Utf8, EncodingNeverWritesWhatNoUtf8TextHolds) {
  std::string out;
  // These values lie on both sides of each change in length: 7F and 80, 7FF and 800, FFFF and
  // 10000, then the highest code point. An overlong encoding would fail here as well, since the
  // decoder reads it as U+FFFD.
  for (char32_t code_point : {U'\x7F', char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                              char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    // append_utf8 adds to what is already there, so the string is emptied for each value.
    out.clear();
    append_utf8(out, code_point);
    std::size_t i = 0;
    EXPECT_EQ(decode_utf8(out, i), code_point);
    // The single decoding step must use up all the output, which shows that nothing more than one
    // sequence was written.
    EXPECT_EQ(i, out.size());
  }
  // The first and last surrogates and the first value past U+10FFFF have no UTF-8 form. They are
  // written as EF BF BD, which is U+FFFD, so the output stays valid and the character's place is
  // not lost.
  for (char32_t code_point : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    out.clear();
    append_utf8(out, code_point);
    EXPECT_EQ(out, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace corvane
