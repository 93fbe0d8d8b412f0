// The pattern parser and the generators behind a compiled component: the normalized
// pattern string, the group names, whether a regexp group is present, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/component.h"

namespace corvane::url::pattern {
namespace {

// Canonicalization is the URL parser's business; these tests keep fixed text as it is.
Result<std::string> keep(std::string_view text) {
  return std::string(text);
}

Component compile_or_die(const std::string& input, const ComponentOptions& options) {
  Result<Component> component = Component::compile(input, keep, options);
  EXPECT_TRUE(component.ok()) << input << ": " << (component ? "" : component.error().message);
  if (!component) return Component::compile("*", keep, options).value();
  return std::move(component.value());
}

struct StringCase {
  std::string input;
  std::string pattern_string;
  std::vector<std::string> group_names;
};

TEST(PatternString, PathnameNormalization) {
  const std::vector<StringCase> cases = {
      {"/foo/bar", "/foo/bar", {}},
      {"/foo/:bar", "/foo/:bar", {"bar"}},
      {"/foo/(.*)", "/foo/*", {"0"}},
      {"/foo/([^\\/]+?)", "/foo/([^\\/]+?)", {"0"}},
      {"/:a/:b?/*", "/:a/:b?/*", {"a", "b", "0"}},
      {"/foo{/bar}", "/foo/bar", {}},
      {"/foo{/bar}?", "/foo{/bar}?", {}},
      {"/:foo\\bar", "{/:foo}bar", {"foo"}},
      {":foo{}(.*)", "{:foo}(.*)", {"foo", "0"}},
      {"*{}**?", "*(.*)?", {"0", "1"}},
      {"{:foo}{(.*)bar}", ":foo{*bar}", {"foo", "0"}},
      {"/(foo)(bar)", "/(foo)(bar)", {"0", "1"}},
      {"/foo\\?", "/foo\\?", {}},
      {"/{a:id}", "/{a:id}", {"id"}},
  };
  for (const StringCase& c : cases) {
    const Component component = compile_or_die(c.input, pathname_options());
    EXPECT_EQ(component.pattern_string(), c.pattern_string) << c.input;
    EXPECT_EQ(component.group_names(), c.group_names) << c.input;
  }
}

TEST(PatternString, PrefixIsOnlyTakenInPaths) {
  // In a path "/" before a group is the group's prefix (so "/:id?" also matches ""),
  // elsewhere it is plain text before the group.
  const Component path = compile_or_die("/:id?", pathname_options());
  EXPECT_TRUE(path.matches(""));
  EXPECT_TRUE(path.matches("/7"));
  const Component other = compile_or_die("/:id?", default_options());
  EXPECT_FALSE(other.matches(""));
  EXPECT_TRUE(other.matches("/"));
  EXPECT_TRUE(other.matches("/7"));
}

TEST(PatternString, RegexpGroupsAreReported) {
  EXPECT_FALSE(compile_or_die("/:a/*", pathname_options()).has_regexp_groups());
  EXPECT_FALSE(compile_or_die("/(.*)", pathname_options()).has_regexp_groups());  // a wildcard
  EXPECT_TRUE(compile_or_die("/:id(\\d+)", pathname_options()).has_regexp_groups());
}

TEST(PatternString, ParserErrors) {
  for (const std::string input : {
           "/:id/:id",  // duplicate name
           "/{a",       // group not closed
           "/a}",       // close without open
           "/{{a}}",    // groups do not nest
           "/(a",       // regexp not closed (tokenizer)
       }) {
    Result<Component> component = Component::compile(input, keep, pathname_options());
    EXPECT_FALSE(component.ok()) << input;
  }
}

TEST(PatternString, EncodingCallbackErrorFailsTheComponent) {
  const auto refuse_spaces = [](std::string_view text) -> Result<std::string> {
    if (text.find(' ') != std::string_view::npos) return make_error("a space");
    return std::string(text);
  };
  EXPECT_TRUE(Component::compile("a:b", refuse_spaces, default_options()).ok());
  Result<Component> bad = Component::compile("a b:c", refuse_spaces, default_options());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "a space");
}

TEST(PatternString, SegmentWildcardStopsAtTheDelimiter) {
  const Component host = compile_or_die(":sub.example.com", hostname_options());
  EXPECT_TRUE(host.matches("www.example.com"));
  EXPECT_FALSE(host.matches("a.b.example.com"));
  const Component path = compile_or_die("/:name", pathname_options());
  EXPECT_TRUE(path.matches("/a.b"));
  EXPECT_FALSE(path.matches("/a/b"));
}

}  // namespace
}  // namespace corvane::url::pattern
