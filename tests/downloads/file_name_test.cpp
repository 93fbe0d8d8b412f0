/*
 * Checks the two steps that turn a suggested download name into a usable one, by comparing strings
 * without touching a disk. The first reduces a suggestion to a single path part within a byte
 * limit, falling back to "download" when nothing is left. The second works a number into a name,
 * and 0 leaves the name as it is.
 */
#include "corvane/downloads/file_name.h"

#include <gtest/gtest.h>

#include <string>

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
