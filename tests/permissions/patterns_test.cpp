// Label globs and remote URL patterns, each against a table of cases.
#include <gtest/gtest.h>

#include "corvane/permissions/glob_pattern.h"
#include "corvane/permissions/remote_url_pattern.h"

namespace corvane::permissions {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(GlobPattern, Matches) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*", "anything", true},
      {"m*", "main", true},
      {"m*", "xmain", false},
      {"*n", "main", true},
      {"m?in", "main", true},
      {"m?in", "mn", false},
      {"m?in", "maain", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyy", false},
      {"*x", "xxxy", false},
      {"*x*", "yyxyy", true},
      {"**", "a", true},
      {"?", "\xc3\xa9", true},
      {"??", "\xc3\xa9", false},
      {"m*?", "m", false},
      {"settings-*", "settings-1", true},
      {"a.b", "axb", false},
  };
  for (const GlobCase& c : cases) {
    auto pattern = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
}

TEST(GlobPattern, CharacterClassesDoNotParse) {
  // Brackets are refused wherever they stand, even a lone closing one, instead of being taken as
  // literal text.
  for (const char* text : {"[abc]", "main[", "]"}) {
    EXPECT_FALSE(GlobPattern::parse(text).ok()) << text;
  }
}

struct RemoteCase {
  const char* pattern;
  const char* url;
  bool matches;
};

// A pattern is widened only in the parts it leaves out, so each case shows either a missing part
// admitting anything or a given part holding firm.
TEST(RemoteUrlPattern, AdjustmentForPathQueryAndFragment) {
  // "/app" has no query or fragment and so admits "?x=1#y", but its path is given and does not
  // reach "/app/more". A bare "?#" counts as not given. For https the default port is 443, so
  // ":443" matches and ":8443" does not. "*.example.com" includes the dot, which rules out both
  // "example.com" and "aexample.com".
  const RemoteCase cases[] = {
      // No path, an empty one or "/" admits any path; no query or fragment admits any.
      {"https://example.com", "https://example.com/", true},
      {"https://example.com", "https://example.com/deep/path?q=1#f", true},
      {"https://example.com/", "https://example.com/deep/path", true},
      {"https://example.com/?#", "https://example.com/a?b#c", true},
      // A path, query or fragment that is given is matched as given.
      {"https://example.com/app", "https://example.com/app?x=1#y", true},
      {"https://example.com/app", "https://example.com/app/more", false},
      {"https://example.com/app?a=1", "https://example.com/app?a=1", true},
      {"https://example.com/app?a=1", "https://example.com/app?a=2", false},
      {"https://example.com/app#top", "https://example.com/app#top", true},
      {"https://example.com/app#top", "https://example.com/app#bottom", false},
      // No port given: only the default port.
      {"https://example.com/*", "https://example.com:443/x", true},
      {"https://example.com/*", "https://example.com:8443/x", false},
      {"https://example.com:8443/*", "https://example.com:8443/x", true},
      {"https://example.com/*", "http://example.com/x", false},
      {"https://*.example.com/*", "https://a.example.com/x", true},
      {"https://*.example.com/*", "https://example.com/x", false},
      {"https://*.example.com/*", "https://aexample.com/x", false},
  };
  for (const RemoteCase& c : cases) {
    auto pattern = RemoteUrlPattern::create(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
    // The text stays as it was written, without the wildcards that the adjustment adds.
    EXPECT_EQ(pattern->text(), c.pattern);
    auto url = url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " vs " << c.url;
  }
}

// An unclosed group, an unclosed brace and a space in the host must each come back as an error
// result.
TEST(RemoteUrlPattern, InvalidConstructorTextIsAnError) {
  for (const char* text :
       {"https://example.com/(", "https://{example.com/*", "https://ex ample.com/*"}) {
    EXPECT_FALSE(RemoteUrlPattern::create(text).ok()) << text;
  }
}

}  // namespace
}  // namespace corvane::permissions
