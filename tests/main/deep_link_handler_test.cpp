#include "corvane/main/deep_link_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes.h"
#include "js_context.h"

namespace corvane::main::testing {
namespace {

// Runs a script in JavaScriptCore beside a window whose dispatchEvent records what it is
// handed, and answers with what was dispatched: "<type>|<typeof detail>|<detail>" per
// event, or the exception.
std::string dispatched_by(const std::string& script) {
  corvane::testing::JsContext js;
  return js.run(R"JS(
var window = globalThis;
var events = [];
window.dispatchEvent = function (event) { events.push(event); return true; };
function CustomEvent(type, init) { this.type = type; this.detail = init.detail; }
)JS" + script + R"JS(;
events.map(function (e) { return e.type + '|' + typeof e.detail + '|' + e.detail; }).join('\n')
)JS");
}

TEST(DeepLinkScript, IsTheEventScriptWithTheUrlAsAJsonString) {
  EXPECT_EQ(deep_link_script(R"(["corvane://auth/callback?code=1"])"),
            "window.dispatchEvent(new CustomEvent('deep-link', "
            "{ detail: \"corvane://auth/callback?code=1\" }))");
}

struct ReportCase {
  const char* what;
  const char* report;
  std::optional<std::string> detail;  // the event's detail; nullopt: no event at all
};

TEST(DeepLinkScript, ReportsAndWhatThePageReceives) {
  const ReportCase cases[] = {
      {"one URL", R"(["corvane://auth/callback?code=1"])", "corvane://auth/callback?code=1"},
      {"only the first of three", R"(["corvane://a/1", "corvane://b/2", "corvane://c/3"])",
       "corvane://a/1"},
      {"the parser's normalisation", R"(["CORVANE://Auth/./x/../callback"])",
       "corvane://Auth/callback"},
      {"no list of schemes", R"(["https://EXAMPLE.test:443/a/../b"])", "https://example.test/b"},
      {"double quotes", R"(["corvane://x/?q=\"a\"&r=\"\""])", "corvane://x/?q=%22a%22&r=%22%22"},
      {"a backslash stays one", R"(["corvane://x/a\\b?c\\d"])", "corvane://x/a\\b?c\\d"},
      {"single quotes and parentheses", R"(["corvane://x/?q=');alert(1);//"])",
       "corvane://x/?q=');alert(1);//"},
      {"a closing script tag", R"(["corvane://x/</script>?q=</script>#</script>"])",
       "corvane://x/%3C/script%3E?q=%3C/script%3E#%3C/script%3E"},
      {"spaces", R"(["corvane://x/a b?c d#e f"])", "corvane://x/a%20b?c%20d#e%20f"},
      {"surrounding spaces", R"(["  corvane://x/  "])", "corvane://x/"},
      {"non-ASCII text", R"(["corvane://bücher/ü?ä#ö"])",
       "corvane://b%C3%BCcher/%C3%BC?%C3%A4#%C3%B6"},
      {"JSON escapes", R"(["corvane://x/\u00fc?\u2028"])", "corvane://x/%C3%BC?%E2%80%A8"},
      {"control characters", R"(["corvane://x/\u0001?\u007f"])", "corvane://x/%01?%7F"},
      {"an opaque path", R"(["corvane:callback?code=2"])", "corvane:callback?code=2"},
      {"an empty list", "[]", std::nullopt},
      {"one URL that does not parse", R"(["corvane://a/1", "corvane://[bad"])", std::nullopt},
      {"the bad URL first", R"(["corvane://[bad", "corvane://a/1"])", std::nullopt},
      {"a relative URL", R"(["auth/callback"])", std::nullopt},
      {"an empty string", R"([""])", std::nullopt},
      {"a string that is not in a list", R"("corvane://a/1")", std::nullopt},
      {"an object", R"({"url": "corvane://a/1"})", std::nullopt},
      {"a number among the URLs", R"(["corvane://a/1", 1])", std::nullopt},
      {"a null", R"([null])", std::nullopt},
      {"a nested list", R"([["corvane://a/1"]])", std::nullopt},
      {"not JSON", "corvane://a/1", std::nullopt},
      {"cut short", R"(["corvane://a/1")", std::nullopt},
      {"trailing text", R"(["corvane://a/1"] x)", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> script = deep_link_script(c.report);
    ASSERT_EQ(script.has_value(), c.detail.has_value());
    if (!script) continue;
    // The script stays plain ASCII whatever the URL held.
    for (const char ch : *script) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_EQ(dispatched_by(*script), "deep-link|string|" + *c.detail);
  }
}

class DeepLinkHandler : public ::testing::Test {
 protected:
  DeepLinkHandler() {
    app.service_list = {&dialogs, &deep_links};
    app.windows["main"] = std::make_unique<FakeWindow>("main");
  }
  FakeWindow& main_window() { return *app.windows.at("main"); }

  FakeDialogs dialogs;
  FakeDeepLinks deep_links;
  FakeApp app;
};

TEST_F(DeepLinkHandler, EachReportWithAUrlBecomesOneScriptInTheMainWindow) {
  ASSERT_TRUE(register_deep_link_handler(app, main_window()).ok());
  ASSERT_EQ(deep_links.handlers.size(), 1u);

  deep_links.report(R"(["corvane://a/1", "corvane://a/2"])");
  deep_links.report("[]");
  deep_links.report(R"(["corvane://[bad"])");
  deep_links.report(R"(["corvane://b/1"])");
  ASSERT_EQ(main_window().scripts.size(), 2u);
  EXPECT_EQ(dispatched_by(main_window().scripts[0]), "deep-link|string|corvane://a/1");
  EXPECT_EQ(dispatched_by(main_window().scripts[1]), "deep-link|string|corvane://b/1");
  // Nothing else of the program hears about links.
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DeepLinkHandler, AReportAfterTheWindowHasGoneIsDropped) {
  ASSERT_TRUE(register_deep_link_handler(app, main_window()).ok());
  app.windows.clear();
  deep_links.report(R"(["corvane://a/1"])");
  EXPECT_TRUE(app.windows.empty());  // no window is made for it
}

TEST_F(DeepLinkHandler, WithoutTheServiceThereIsNothingToSubscribeTo) {
  app.service_list = {&dialogs};
  auto status = register_deep_link_handler(app, main_window());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "the deep-link service is not registered");
}

}  // namespace
}  // namespace corvane::main::testing
