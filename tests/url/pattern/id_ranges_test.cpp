// The compiled-in ID_Start / ID_Continue tables (generated from ICU at build time) against
// ICU itself, for every code point, and the group-name rule built on them.
#include "pattern/id_ranges.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

#include "pattern/code_points.h"

namespace corvane::url::pattern {
namespace {

std::string hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Sorted, disjoint and maximal: each range starts at least two past the previous one's end.
void expect_well_formed(std::span<const CodePointRange> ranges, const char* name) {
  ASSERT_FALSE(ranges.empty()) << name;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << name << " range " << i;
    EXPECT_LE(ranges[i].last, char32_t{0x10FFFF}) << name << " range " << i;
    if (i > 0) {
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << name << " range " << i;
    }
  }
}

TEST(IdRanges, WellFormed) {
  expect_well_formed(id_start_ranges(), "ID_Start");
  expect_well_formed(id_continue_ranges(), "ID_Continue");
  EXPECT_STREQ(kIdRangesUnicodeVersion, U_UNICODE_VERSION);
}

TEST(IdRanges, EveryCodePointAgreesWithIcu) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 20; ++c) {
    const auto cp = static_cast<UChar32>(c);
    const bool start = u_hasBinaryProperty(cp, UCHAR_ID_START) != 0;
    const bool part = u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE) != 0;
    if (in_ranges(id_start_ranges(), c) != start) {
      ADD_FAILURE() << hex(c) << " ID_Start: ICU says " << start;
      ++mismatches;
    }
    if (in_ranges(id_continue_ranges(), c) != part) {
      ADD_FAILURE() << hex(c) << " ID_Continue: ICU says " << part;
      ++mismatches;
    }
    const bool name_start = c == U'$' || c == U'_' || start;
    const bool name_part = c == U'$' || c == 0x200C || c == 0x200D || part;
    if (is_valid_name_code_point(c, true) != name_start ||
        is_valid_name_code_point(c, false) != name_part) {
      ADD_FAILURE() << hex(c) << " as a group name's code point";
      ++mismatches;
    }
  }
}

TEST(IdRanges, TableOfNameCodePoints) {
  const struct {
    char32_t c;
    bool first;  // may start a name
    bool later;  // may continue one
  } cases[] = {
      {U'a', true, true},       {U'Z', true, true},   {U'_', true, true},   {U'$', true, true},
      {U'0', false, true},      {U'9', false, true},  {U'-', false, false}, {U' ', false, false},
      {U'/', false, false},     {0x00AA, true, true},  // ª, a letter
      {0x00B7, false, true},                           // middle dot, Other_ID_Continue
      {0x0300, false, true},                           // combining grave accent
      {0x0660, false, true},                           // Arabic-Indic digit zero
      {0x200C, false, true},                           // ZWNJ
      {0x200D, false, true},                           // ZWJ
      {0x2118, true, true},                            // ℘, Other_ID_Start
      {0x212E, true, true},                            // ℮, Other_ID_Start
      {0x309B, true, true},     // Katakana-Hiragana voiced sound mark, Other_ID_Start
      {0x4E00, true, true},     // a CJK ideograph
      {0xD800, false, false},   // a surrogate
      {0xFEFF, false, false},   // byte order mark
      {0xFFFD, false, false},   // replacement character
      {0x1D400, true, true},    // mathematical bold capital A
      {0x1F600, false, false},  // an emoji
      {0x20000, true, true},    // a CJK ideograph of plane 2
      {0xE0100, false, true},   // variation selector 17
      {0x10FFFF, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_name_code_point(c.c, true), c.first) << hex(c.c);
    EXPECT_EQ(is_valid_name_code_point(c.c, false), c.later) << hex(c.c);
  }
}

TEST(IdRanges, InRangesAtTheEdges) {
  const CodePointRange ranges[] = {{0x10, 0x1F}, {0x30, 0x30}, {0x40, 0x10FFFF}};
  const struct {
    char32_t c;
    bool in;
  } cases[] = {{0x00, false}, {0x0F, false}, {0x10, true},     {0x1F, true},
               {0x20, false}, {0x2F, false}, {0x30, true},     {0x31, false},
               {0x3F, false}, {0x40, true},  {0x10FFFF, true}, {0x110000, false}};
  for (const auto& c : cases) EXPECT_EQ(in_ranges(ranges, c.c), c.in) << hex(c.c);
  EXPECT_FALSE(in_ranges({}, U'a'));
}

}  // namespace
}  // namespace corvane::url::pattern
