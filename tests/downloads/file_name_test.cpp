#include "corvane/downloads/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/utf8.h"

namespace corvane::downloads {
namespace {

struct NameCase {
  std::string suggested;
  std::string expected;
};

class SafeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, IsOnePlainNameInsideTheFolder) {
  EXPECT_EQ(safe_file_name(GetParam().suggested), GetParam().expected);
}

// The NUL case gives its length because a plain literal would end at the NUL. Literals are split
// after \x7f, \x85 and \xa0 because a following "b" or "c" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeFileName,
    ::testing::Values(NameCase{"report.bin", "report.bin"},
                      NameCase{"file (1).csv", "file (1).csv"},
                      NameCase{"Résumé – 2026.pdf", "Résumé – 2026.pdf"},
                      // Paths: only the last part counts, whichever separator.
                      NameCase{"../x", "x"}, NameCase{"../../etc/passwd", "passwd"},
                      NameCase{"/etc/passwd", "passwd"}, NameCase{"reports/q1.csv", "q1.csv"},
                      NameCase{"..\\..\\win.ini", "win.ini"}, NameCase{"dir/", "download"},
                      // Hidden or special names lose their leading dots.
                      NameCase{".bashrc", "bashrc"}, NameCase{"..", "download"},
                      NameCase{".", "download"}, NameCase{"...hidden.txt", "hidden.txt"},
                      NameCase{" . x", "x"}, NameCase{"trailing. . ", "trailing"},
                      // Control characters: C0, DEL and C1 go, other text stays.
                      NameCase{"a\nb\r\tc.txt", "abc.txt"}, NameCase{std::string("a\0b", 3), "ab"},
                      NameCase{"a\x7f"
                               "b",
                               "ab"},
                      NameCase{"a\xc2\x85"
                               "b\xc2\xa0"
                               "c",
                               "ab\xc2\xa0"
                               "c"},
                      NameCase{"\n\n", "download"}, NameCase{"", "download"}));

TEST(SafeFileName, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  std::string long_name = "x";
  for (int i = 0; i < 150; ++i) long_name += "é";  // 301 bytes
  const std::string safe = safe_file_name(long_name + ".csv");
  EXPECT_LE(safe.size(), kMaxNameBytes);
  EXPECT_TRUE(safe.ends_with("é.csv")) << safe;
  // 196 bytes are left for the stem, which would end inside an "é": "x", 97 whole "é".
  EXPECT_EQ(safe.size(), 199u);

  // The text after this dot does not count as an extension, so the cut keeps none of it and the
  // result is filled with "a" up to the limit.
  const std::string no_extension = safe_file_name(std::string(400, 'a') + ".not an extension");
  EXPECT_EQ(no_extension, std::string(kMaxNameBytes, 'a'));
}

// Bytes that are not UTF-8 are read as U+FFFD before anything is removed or cut.
TEST(SafeFileName, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const NameCase cases[] = {
      // Removing the NUL must not join a C1 control (U+0085) out of its neighbours.
      {std::string("\xC2\x00\x85", 3), fffd + fffd},
      {std::string("a\xC2\x00\x85z.txt", 9), "a" + fffd + fffd + "z.txt"},
      {"\xC2", fffd},
      {"r\xE9sum\xE9.pdf", "r" + fffd + "sum" + fffd + ".pdf"},  // Latin-1
      // A name of continuation bytes is cut on a character boundary, not to nothing.
      {std::string(201, '\x80'), times(fffd, 66)},
      {std::string(201, '\x80') + ".csv", times(fffd, 65) + ".csv"},
      {"..\x80.bashrc", fffd + ".bashrc"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_file_name(c.suggested), c.expected) << ::testing::PrintToString(c.suggested);
  }
}

TEST(SafeFileName, IsNeverEmptyHiddenOrWithAControl) {
  const std::string hostile[] = {
      std::string(201, '\x80'),
      std::string(201, '\x80') + ".csv",
      std::string(300, '\xFF') + ".tar.gz",
      std::string("\xC2\x00\x85", 3),
      std::string("\xC2\x00\x9F.txt", 7),
      ". \xC2\x85.csv",
      std::string(199, 'a') + "\xF0\x9F\x98",
      "\xED\xA0\x80.txt",  // a surrogate
  };
  for (const std::string& suggested : hostile) {
    SCOPED_TRACE(::testing::PrintToString(suggested));
    for (unsigned n : {0u, 1u}) {
      const std::string name = numbered_file_name(safe_file_name(suggested), n);
      EXPECT_FALSE(name.empty());
      EXPECT_NE(name.front(), '.') << name;
      EXPECT_TRUE(is_valid_utf8(name)) << name;
      for (const char32_t c : utf8_to_code_points(name)) {
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F))
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
      }
    }
  }
}

// The dot in "3.5 final" starts no extension, so the number goes last. "tar.gz" stays together as
// one extension, while "a.b.c.txt" splits only at its last dot.
TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name("file.csv", 0), "file.csv");
  EXPECT_EQ(numbered_file_name("file.csv", 1), "file (1).csv");
  EXPECT_EQ(numbered_file_name("notes", 2), "notes (2)");
  EXPECT_EQ(numbered_file_name("backup.tar.gz", 1), "backup (1).tar.gz");
  EXPECT_EQ(numbered_file_name("Minutes 3.5 final", 1), "Minutes 3.5 final (1)");
  EXPECT_EQ(numbered_file_name("a.b.c.txt", 12), "a.b.c (12).txt");
}

}  // namespace
}  // namespace corvane::downloads
