// The direct matcher stands in for RE2 on patterns of fixed text and wildcards. Here both
// engines run on every pattern of a table and on every short string over a small
// alphabet, and must find the same groups, including JavaScript's rule for an empty
// optional group; then which components use which engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/component.h"

namespace corvane::url::pattern {
namespace {

Result<std::string> keep(std::string_view text) {
  return std::string(text);
}

std::vector<std::string> strings_over(const std::string& alphabet, std::size_t max_length) {
  std::vector<std::string> out = {""};
  std::size_t begin = 0;
  for (std::size_t length = 1; length <= max_length; ++length) {
    const std::size_t end = out.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : alphabet) out.push_back(out[i] + c);
    }
    begin = end;
  }
  return out;
}

std::string describe(const std::optional<Spans>& spans) {
  if (!spans) return "no match";
  std::string out;
  for (const Span& span : *spans) {
    out += span.matched ? "[" + std::to_string(span.begin) + "," + std::to_string(span.end) + ")"
                        : "undefined";
    out += " ";
  }
  return out;
}

struct EngineCase {
  std::string pattern;
  ComponentOptions options;
};

TEST(MatcherEquivalence, DirectMatcherAgreesWithRe2) {
  ComponentOptions path_ignore_case = pathname_options();
  path_ignore_case.ignore_case = true;
  const std::vector<EngineCase> cases = {
      {"/*", pathname_options()},
      {"/:a", pathname_options()},
      {"/:a?", pathname_options()},
      {"/:a/:b", pathname_options()},
      {"/*/*", pathname_options()},
      {"/:a.:b", pathname_options()},
      {"/ab{/b}?", pathname_options()},
      {"/:a?/*", pathname_options()},
      {"/*?", pathname_options()},
      {"/*.a", pathname_options()},
      {"{/:a}?{/:b}?", pathname_options()},
      {"*/*", pathname_options()},
      {"/a{b}?a", pathname_options()},
      {"{a:x}?{.b}?", pathname_options()},
      {"/A/*", path_ignore_case},
      {"*.ab", hostname_options()},
      {":sub.ab", hostname_options()},
      {"{*.}?ab", hostname_options()},
      {":a.:b", hostname_options()},
      {"*", hostname_options()},
      {"*", default_options()},
      {":a", default_options()},
      {"*a*", default_options()},
      {":a?b", default_options()},
      {"a{:x}?", default_options()},
  };
  std::vector<std::string> inputs = strings_over("ab/.A", 5);
  for (const std::string extra : {"/ab/ab/ab/ab", "a.a.a.ab", "/a/b/c/d.a", "/AB/x", "ab\nab"}) {
    inputs.push_back(extra);
  }
  for (const EngineCase& c : cases) {
    Result<Component> component = Component::compile(c.pattern, keep, c.options);
    ASSERT_TRUE(component.ok()) << c.pattern;
    ASSERT_TRUE(direct_matcher_supports(component->parts())) << c.pattern;
    for (const std::string& input : inputs) {
      const std::optional<Spans> direct = component->match_directly(input);
      const std::optional<Spans> regex = component->match_with_regex(input);
      ASSERT_EQ(describe(direct), describe(regex)) << "pattern " << c.pattern << " on \"" << input
                                                   << "\", regexp " << component->regexp_source();
    }
  }
}

TEST(MatcherEquivalence, EmptyOptionalGroupIsUnmatchedAsInJavaScript) {
  // "*(.*)?" on "foobar": the first group takes everything; the optional second group
  // could only match "", and JavaScript's rule for quantified groups refuses an empty
  // iteration, so the group is undefined. RE2 reports "" and the component corrects it.
  Result<Component> component = Component::compile("*{}**?", keep, pathname_options());
  ASSERT_TRUE(component.ok());
  EXPECT_EQ(describe(component->match_directly("foobar")), "[0,6) undefined ");
  EXPECT_EQ(describe(component->match_with_regex("foobar")), "[0,6) undefined ");
  Result<Component> regexp = Component::compile("/a(\\d*)?", keep, pathname_options());
  ASSERT_TRUE(regexp.ok());
  EXPECT_EQ(describe(regexp->match_with_regex("/a")), "undefined ");
}

// The direct matcher is linear only with at most one part of variable length; other
// components, and every one with a repeated or regular-expression group, use RE2.
TEST(MatcherEquivalence, EngineChoice) {
  for (const std::string pattern : {"/*", "/:a", "/a{b}?", "/*.a"}) {
    Result<Component> component = Component::compile(pattern, keep, pathname_options());
    ASSERT_TRUE(component.ok()) << pattern;
    EXPECT_TRUE(component->uses_direct_matcher()) << pattern;
  }
  for (const std::string pattern : {"/:a+", "/*+", "{/a}*", "/(\\d+)", "/*/*", "/:a?/*"}) {
    Result<Component> component = Component::compile(pattern, keep, pathname_options());
    ASSERT_TRUE(component.ok()) << pattern;
    EXPECT_FALSE(component->uses_direct_matcher()) << pattern;
  }
}

}  // namespace
}  // namespace corvane::url::pattern
