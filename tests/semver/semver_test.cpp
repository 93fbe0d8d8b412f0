/*
 * Checks how versions are parsed, printed and ordered. The helper v turns literals into versions
 * for the round-trip and ordering tests, while the rejection test calls the parser directly
 * because it needs the failed result.
 */
#include "corvane/semver.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

Version v(const char* text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  // A bad literal is recorded as a failure above, and the default version lets the test carry on
  // without reading a missing value.
  return parsed.ok() ? parsed.value() : Version{};
}

TEST(Semver, ParsesAndPrintsRoundTrip) {
  for (const char* text : {"7.0.2", "1.0.0-alpha.1", "1.0.0+build.5", "1.0.0-rc.1+sha.abc",
                           "0.0.0", "10.20.30-x-y-z.0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

TEST(Semver, RejectsMalformedText) {
  // Leading zeros fail in the core numbers and in a numeric pre-release part ("-01"). The last
  // entry does not fit in 64 bits.
  for (const char* text : {"", "7", "7.0", "7.0.2.1", "v7.0.2", "07.0.2", "7.0.2-", "7.0.2+",
                           "7.0.2-01", "7.0.2-a..b", " 7.0.2", "7.0.x", "7.0.2-é",
                           "99999999999999999999.0.0"}) {
    EXPECT_FALSE(Version::parse(text).ok()) << text;
  }
}

TEST(Semver, OrdersByPrecedence) {
  // Each entry is lower than the next (semver.org's example chain plus numeric cases).
  const char* chain[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                         "1.0.1",            "1.2.0",         "1.10.0",           "2.0.0-beta.1",
                         "2.0.0",            "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(v(chain[i]), v(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
  }
}

TEST(Semver, BuildMetadataOnlyBreaksTies) {
  EXPECT_LT(v("1.0.0+1"), v("1.0.0+2"));
  EXPECT_LT(v("1.0.0"), v("1.0.0+1"));
  EXPECT_LT(v("1.0.0-rc.1+zzz"), v("1.0.0"));
  EXPECT_EQ(v("1.0.0+abc"), v("1.0.0+abc"));
}

}  // namespace
}  // namespace corvane
