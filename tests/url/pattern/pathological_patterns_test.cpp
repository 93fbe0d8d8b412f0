// Patterns that a backtracking matcher takes exponential (or high polynomial) time on:
// adjacent wildcards, repeated named groups, nested quantifiers in a regular-expression
// group. Each would run for minutes if matching backtracked; the ctest TIMEOUT of this
// executable is the guard, so there is no timed assertion here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/url/pattern.h"

namespace corvane::url {
namespace {

struct Pathological {
  std::string pattern;
  std::string url;
  bool matches;
};

std::string path_of(char c, std::size_t length) {
  return "https://a.test/" + std::string(length, c);
}

std::string segments(std::size_t count) {
  std::string url = "https://a.test";
  for (std::size_t i = 0; i < count; ++i) url += "/s";
  return url;
}

TEST(PathologicalPatterns, FinishWithTheRightAnswer) {
  const std::vector<Pathological> cases = {
      {"https://a.test/****************x", path_of('a', 4), false},
      {"https://a.test/****************x", path_of('a', 20000), false},
      {"https://a.test/****************x", path_of('a', 20000) + "x", true},
      {"https://a.test/*a*a*a*a*b", path_of('a', 20000), false},
      {"https://a.test/:a*:b*:c*:d*x", path_of('a', 20000), false},
      {"https://a.test/:a+:b+:c+:d+x", path_of('a', 20000), false},
      {"https://a.test/:a+/:b+/:c+/x", segments(5000), false},
      {"https://a.test/:a+/x", segments(5000) + "/x", true},
      {"https://a.test/(a*)*b", path_of('a', 20000), false},
      {"https://a.test/((?:a|a)*)b", path_of('a', 20000), false},
      {"https://a.test/((?:a+)+)b", path_of('a', 20000), false},
      {"https://a.test/(\\d+)", path_of('7', 200000), true},
  };
  for (const Pathological& c : cases) {
    Result<UrlPattern> pattern = UrlPattern::create(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
    Result<bool> matched = pattern->test(c.url);
    ASSERT_TRUE(matched.ok()) << c.pattern;
    EXPECT_EQ(matched.value(), c.matches) << c.pattern << " on " << c.url.size() << " bytes";
  }
}

// exec() reports groups as well; a repeated named group over many segments takes them all.
TEST(PathologicalPatterns, RepeatedGroupTakesEverySegment) {
  Result<UrlPattern> pattern = UrlPattern::create("https://a.test/:rest+/x");
  ASSERT_TRUE(pattern.ok());
  Result<std::optional<UrlPatternResult>> result = pattern->exec(segments(5000) + "/x");
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result.value().has_value());
  const std::optional<std::string>* rest = result.value()->pathname.group("rest");
  ASSERT_NE(rest, nullptr);
  ASSERT_TRUE(rest->has_value());
  EXPECT_EQ(rest->value().size(), 5000u * 2 - 1);  // "s/s/.../s"
}

}  // namespace
}  // namespace corvane::url
