// UrlPattern's public surface: building (and refusing) patterns, matching URLs, strings
// and init dictionaries, groups, and robustness against long inputs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "corvane/url/pattern.h"

namespace corvane::url {
namespace {

UrlPattern make(std::string_view text) {
  Result<UrlPattern> pattern = UrlPattern::create(text);
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern ? "" : pattern.error().message);
  return pattern ? pattern.value() : UrlPattern::create("*:*").value();
}

TEST(UrlPattern, ComponentsOfAConstructorString) {
  const UrlPattern pattern = make("https://:user@*.example.com:8080/a/:id/b?q=*#top");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.username(), ":user");
  EXPECT_EQ(pattern.password(), "*");
  EXPECT_EQ(pattern.hostname(), "*.example.com");
  EXPECT_EQ(pattern.port(), "8080");
  EXPECT_EQ(pattern.pathname(), "/a/:id/b");
  EXPECT_EQ(pattern.search(), "q=*");
  EXPECT_EQ(pattern.hash(), "top");
  EXPECT_FALSE(pattern.has_regexp_groups());
}

TEST(UrlPattern, InitDictionaryAndBaseUrl) {
  Result<UrlPattern> pattern =
      UrlPattern::create(UrlPatternInit{.pathname = "b/:file", .base_url = "https://a.com/x/y"});
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->hostname(), "a.com");
  EXPECT_EQ(pattern->port(), "");
  EXPECT_EQ(pattern->pathname(), "/x/b/:file");
  EXPECT_EQ(pattern->search(), "*");

  Result<UrlPattern> relative = UrlPattern::create("/api/*", "https://a.com:8443/app");
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(relative->port(), "8443");
  EXPECT_TRUE(relative->test("https://a.com:8443/api/v1").value());
  EXPECT_FALSE(relative->test("https://a.com/api/v1").value());
}

// The normalized text of a component, given again, is that text and that pattern: text
// that canonicalizes to nothing (a line feed or a tab in a path) leaves no trace in it.
TEST(UrlPattern, NormalizedTextReadsBackAsItself) {
  const struct {
    const char* pathname;
    const char* normalized;
    std::vector<const char*> matching;  // paths the pattern and its normalized text match
    std::vector<const char*> other;     // paths neither matches
  } cases[] = {
      {"/*\n*(.*)", "/*(.*)(.*)", {"/", "/x/y"}, {"", "x"}},
      {"/*\n*", "/*(.*)", {"/", "/x"}, {""}},
      {"/*\t(.*)", "/*(.*)", {"/", "/x"}, {""}},
      {"/:a\n*", "{/:a}(.*)", {"/x", "/x/y"}, {"/", ""}},
      {"/:a\n(x)", "{/:a}(x)", {"/ax"}, {"/a", "/x"}},
      {"/:a\n:b", "/:a:b", {"/xy"}, {"/x", "/x/y"}},
      {"/a{\n}?b", "/ab", {"/ab"}, {"/a", "/a/b"}},
      {"/{\n}?*", "/{*}", {"/", "/x"}, {""}},
      {"/a\n/b", "/a/b", {"/a/b"}, {"/ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathname);
    Result<UrlPattern> pattern = UrlPattern::create(UrlPatternInit{.pathname = c.pathname});
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->pathname(), c.normalized);
    Result<UrlPattern> again = UrlPattern::create(UrlPatternInit{.pathname = pattern->pathname()});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->pathname(), pattern->pathname());
    for (const char* path : c.matching) {
      EXPECT_TRUE(*pattern->test(UrlPatternInit{.pathname = path})) << path;
      EXPECT_TRUE(*again->test(UrlPatternInit{.pathname = path})) << path;
    }
    for (const char* path : c.other) {
      EXPECT_FALSE(*pattern->test(UrlPatternInit{.pathname = path})) << path;
      EXPECT_FALSE(*again->test(UrlPatternInit{.pathname = path})) << path;
    }
  }
  // The constructor string a fuzzing run found, its path resolved against the base's.
  Result<UrlPattern> found = UrlPattern::create(":*\n*(.*)", "https://a/");
  ASSERT_TRUE(found) << found.error().message;
  Result<UrlPattern> again = UrlPattern::create(UrlPatternInit{.pathname = found->pathname()});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->pathname(), found->pathname());
}

TEST(UrlPattern, RefusedPatternsAreErrorsThatSayWhy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/no/protocol", "no protocol"},
      {"https://exa mple.com/", "hostname"},
      {"https://example.com:99999/", "port"},
      {"https://example.com/:id/:id", "two groups named \"id\""},
      {"https://example.com/:x(a(?<=a)b)", "lookbehind"},
      {"https://example.com/(\\p{L}+)", "Unicode property escape"},
      {"https://example.com/(\\m)", "\"\\m\" is not an escape"},
      {"https://example.com/{a", "'}' was expected"},
  };
  for (const auto& [text, why] : cases) {
    Result<UrlPattern> pattern = UrlPattern::create(text);
    ASSERT_FALSE(pattern.ok()) << text;
    EXPECT_NE(pattern.error().message.find(why), std::string::npos)
        << text << ": " << pattern.error().message;
    EXPECT_EQ(pattern.error().message.rfind("The URL pattern \"" + text + "\" is not valid", 0), 0u)
        << pattern.error().message;
  }
  EXPECT_FALSE(UrlPattern::create("/foo", "").ok());  // base URL that does not parse
  EXPECT_FALSE(UrlPattern::create(UrlPatternInit{.pathname = "/x", .base_url = ""}).ok());
}

TEST(UrlPattern, TextInputsThatAreNotUrlsAreErrors) {
  const UrlPattern pattern = make("https://example.com/*");
  EXPECT_FALSE(pattern.test("not a url").ok());
  EXPECT_FALSE(pattern.test("/x", "also not a url").ok());
  EXPECT_FALSE(pattern.exec("https://exa mple.com/").ok());
  EXPECT_TRUE(pattern.test("/x", "https://example.com/base").value());
  EXPECT_FALSE(pattern.test("/x", "https://other.com/").value());
  EXPECT_FALSE(pattern.test(UrlPatternInit{.protocol = "not a scheme"}).ok());
}

TEST(UrlPattern, ExecReportsComponentsAndGroups) {
  const UrlPattern pattern = make("https://:sub.example.com/users/:id/*?");
  Result<std::optional<UrlPatternResult>> result =
      pattern.exec("https://WWW.Example.com/users/42?tab=1");
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  const UrlPatternResult& r = **result;
  EXPECT_EQ(r.hostname.input, "www.example.com");
  ASSERT_NE(r.hostname.group("sub"), nullptr);
  EXPECT_EQ(*r.hostname.group("sub"), "www");
  EXPECT_EQ(r.pathname.input, "/users/42");
  EXPECT_EQ(*r.pathname.group("id"), "42");
  ASSERT_NE(r.pathname.group("0"), nullptr);
  EXPECT_FALSE(r.pathname.group("0")->has_value());  // the optional "/*" did not take part
  EXPECT_EQ(r.pathname.group("nope"), nullptr);
  EXPECT_EQ(r.search.input, "tab=1");
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(r.inputs[0]), "https://WWW.Example.com/users/42?tab=1");
}

TEST(UrlPattern, ParsedUrlAndTextGiveTheSameAnswer) {
  const UrlPattern pattern = make("https://example.com/docs/:page");
  for (const std::string text : {"https://example.com/docs/intro", "https://example.com/docs/",
                                 "https://example.com/docs/a/b", "http://example.com/docs/x"}) {
    Result<Url> url = parse(text);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(pattern.test(url.value()), pattern.test(text).value()) << text;
    EXPECT_EQ(pattern.exec(url.value()).has_value(), pattern.test(text).value()) << text;
  }
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHash) {
  Result<UrlPattern> pattern =
      UrlPattern::create("https://example.com/Docs?Q#Top", std::nullopt, {.ignore_case = true});
  ASSERT_TRUE(pattern.ok());
  EXPECT_TRUE(pattern->test("https://EXAMPLE.com/docs?q#top").value());
  EXPECT_FALSE(make("https://example.com/Docs").test("https://example.com/docs").value());
}

TEST(UrlPattern, RegexpGroups) {
  const UrlPattern pattern = make("https://example.com/items/:id(\\d+)");
  EXPECT_TRUE(pattern.has_regexp_groups());
  EXPECT_TRUE(pattern.test("https://example.com/items/123").value());
  EXPECT_FALSE(pattern.test("https://example.com/items/12a").value());
}

TEST(UrlPattern, LongInputsNeitherCrashNorMisreport) {
  // A wildcard pattern is matched without a regular expression: a megabyte of query still
  // matches.
  const UrlPattern wildcard = make("https://example.com/*");
  const std::string long_url = "https://example.com/" + std::string(100000, 'p') + "?" +
                               std::string(1000000, 'q') + "#" + std::string(100000, 'h');
  EXPECT_TRUE(wildcard.test(long_url).value());
  Result<bool> long_host =
      make("https://*.example.com/*").test("https://" + std::string(60000, 'a') + ".example.com/");
  ASSERT_TRUE(long_host.ok()) << long_host.error().message;
  EXPECT_TRUE(long_host.value());
  // Repeated groups and regular-expression groups have no length limit either.
  const UrlPattern repeated = make("https://example.com/*+");
  EXPECT_TRUE(repeated.test("https://example.com/" + std::string(100000, 'p')).value());
  const UrlPattern digits = make("https://example.com/(\\d+)");
  EXPECT_TRUE(digits.test("https://example.com/" + std::string(100000, '7')).value());
  EXPECT_FALSE(digits.test("https://example.com/" + std::string(100000, '7') + "x").value());
}

TEST(UrlPattern, CopiesAreIndependentAndShareableAcrossThreads) {
  std::optional<UrlPattern> original = make("https://*.example.com/*");
  const UrlPattern copy = *original;
  original.reset();
  Result<Url> url = parse("https://a.example.com/x");
  ASSERT_TRUE(url.ok());
  std::vector<std::thread> threads;
  std::vector<int> hits(4, 0);
  for (std::size_t t = 0; t < hits.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) hits[t] += copy.test(url.value()) ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int h : hits) EXPECT_EQ(h, 200);
}

}  // namespace
}  // namespace corvane::url
