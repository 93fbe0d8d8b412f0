/*
 * Checks how a report of opened URLs, a JSON list, becomes a script that fires a page event, and
 * when that script may reach the page. The first tests build scripts directly and run them in a
 * JavaScript context to see what the page would receive. The delivery tests then feed page loads
 * and reports in a chosen order and compare the scripts handed to a callback with the links still
 * held. The last tests register the handler on a fake application, so a report travels from the
 * fake service through the delivery into a window that records its scripts.
 */
#include "corvane/main/deep_link_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/shell/gtk/core/page_recovery.h"
#include "fakes.h"
#include "js_context.h"

namespace corvane::main::testing {
namespace {

// Runs a script in JavaScriptCore beside a window whose dispatchEvent records what it is
// handed, and answers with what was dispatched: "<type>|<typeof detail>|<detail>" per
// event, or the exception.
std::string dispatched_by(const std::string& script) {
  // The stubs run before the script and the map after it, in one program, so the value of the last
  // expression is the answer. Making window the global object lets the script find CustomEvent
  // without a prefix. The typeof part tells a string detail from another value that would print
  // the same.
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

// Pins the whole text of the script, while the table below looks at its effect. Comparing the
// optional with a string also fails when the report is refused, since nullopt equals no string.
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
  // Three rules run through the rows. The first URL is used, in the form the parser gives it: for
  // https the host is lowercased and port 443 dropped, while "Auth" in a corvane URL keeps its
  // capital. One bad entry refuses the whole report, even behind a good first URL. Quotes,
  // backslashes and script tags must come out as data inside the string, not as code.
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
    // Must be an ASSERT: it ends the test on a mismatch, so the dereference of c.detail further
    // down is reached only when both values are present.
    ASSERT_EQ(script.has_value(), c.detail.has_value());
    // A refused report has no script to run. For the others the bytes are compared as unsigned
    // char, because where char is signed a byte such as 0xC3 would be negative and pass as below
    // 0x80.
    if (!script) continue;
    // The script stays plain ASCII whatever the URL held.
    for (const char ch : *script) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_EQ(dispatched_by(*script), "deep-link|string|" + *c.detail);
  }
}

// --- the way to the page ----------------------------------------------------------------

constexpr const char* kService = "https://corvane.test/app";

// The fields are filled by position, so their order has to match the settings type. Of these hosts
// the delivery tests accept the first, with its subdomains, as the service; pages on the Apple and
// Supabase hosts get no links.
config::NavigationSettings navigation() {
  return {"corvane.test", "appleid.apple.test", "apple.test", "project.supabase.test"};
}

// The program's own page, as the window shows it for a service it cannot reach.
std::string own_page() {
  return corvane::shell::failure_page_url(corvane::shell::FailureReason::refused, "token");
}

// One thing the delivery is told: a page load of the main window (its phase and the URL
// the window names), or a report of the deep-link service.
struct Step {
  // This field decides how text is read: with a phase it is parsed as a URL and goes to page_load,
  // without one it goes unparsed to report.
  std::optional<PageLoadPhase> phase;  // nullopt: a report
  std::string text;                    // the page's URL, or the report's JSON text
};

Step started(std::string url = kService) {
  return {PageLoadPhase::started, std::move(url)};
}
Step finished(std::string url = kService) {
  return {PageLoadPhase::finished, std::move(url)};
}
Step gone(std::string url = kService) {
  return {PageLoadPhase::gone, std::move(url)};
}
Step report(std::string json) {
  return {std::nullopt, std::move(json)};
}
// The URL is pasted between quotes without escaping, so it must hold no double quote or backslash.
// Texts that need those are written out through report().
Step link(const std::string& url) {
  return report("[\"" + url + "\"]");
}

// The event script of one (already normalised) URL.
std::string event_for(const std::string& url) {
  // Takes the expected script from deep_link_script itself, whose own tests are above, so the
  // delivery tests judge order and timing and not the script's wording. A URL that is refused
  // makes value() throw.
  return deep_link_script("[\"" + url + "\"]").value();
}

// One row is a sequence of steps and the state after the last of them; nothing is checked in
// between. URLs in delivered and held are written as the parser gives them, not as they were
// reported.
struct DeliveryCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> delivered;  // the URLs whose events reached the page, in order
  std::vector<std::string> held;       // the URLs still waiting, oldest first
  bool ready;
};

std::vector<Step> links(int first, int count) {
  std::vector<Step> steps;
  for (int i = first; i < first + count; ++i)
    steps.push_back(link("corvane://x/" + std::to_string(i)));
  return steps;
}

std::vector<std::string> urls(int first, int count) {
  std::vector<std::string> list;
  for (int i = first; i < first + count; ++i) list.push_back("corvane://x/" + std::to_string(i));
  return list;
}

// Joins step lists in order, so a row can put a page load between two runs of links. The left list
// is taken by value and extended, which leaves the caller's list as it was.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DeepLinkDelivery, LinksReachAServicePageOnceItsLoadHasFinished) {
  const std::string a = "corvane://a/1", b = "corvane://b/2", c = "corvane://c/3";
  // The rows at the end count with the real limit, so they follow a change of it. With limit + 4
  // links reported before a page, numbers 1 to 4 are dropped and 5 to limit + 4 stay, which is
  // urls(5, limit). With a finished load after the first limit links, the queue is empty again and
  // all 2 * limit arrive.
  const int limit = static_cast<int>(kHeldDeepLinkLimit);
  // Readiness follows the latest load: started or gone ends it, and finished brings it back only
  // for an https page on the service's domain. Links reported in between wait, and a finished load
  // elsewhere does not use them up.
  const DeliveryCase cases[] = {
      {"before any page, a link is held", {link(a)}, {}, {a}, false},
      {"while the first page loads, too", {started(), link(a)}, {}, {a}, false},
      {"the launching link reaches the first page once it has loaded",
       {link(a), started(), finished()},
       {a},
       {},
       true},
      {"held links arrive in order of arrival",
       {link(a), started(), link(b), link(c), finished()},
       {a, b, c},
       {},
       true},
      {"a ready page takes each link at once",
       {started(), finished(), link(a), link(b)},
       {a, b},
       {},
       true},
      {"a reload holds a link until the reload has finished",
       {started(), finished(), link(a), started(), link(b)},
       {a},
       {b},
       false},
      {"...and then hands it over",
       {started(), finished(), started(), link(b), finished()},
       {b},
       {},
       true},
      {"the program's own page takes none",
       {started(), finished(own_page()), link(a), link(b)},
       {},
       {a, b},
       false},
      {"the service back after the program's page: every link, in order",
       {started(), finished(own_page()), link(a), link(b), started(), finished(own_page()), link(c),
        started(), finished()},
       {a, b, c},
       {},
       true},
      {"a finished load of the program's page after the service's page",
       {started(), finished(), started(), finished(own_page()), link(a)},
       {},
       {a},
       false},
      {"a subdomain of the service is the service",
       {started(), finished("https://app.corvane.test/page?x=1"), link(a)},
       {a},
       {},
       true},
      {"the sign-in pages are not the service",
       {started(), finished("https://appleid.apple.test/auth"), link(a), started(),
        finished("https://project.supabase.test/auth/v1/authorize"), link(b)},
       {},
       {a, b},
       false},
      {"nor is plain http on the service's domain",
       {started(), finished("http://corvane.test/app"), link(a)},
       {},
       {a},
       false},
      {"nor a host that only ends like it",
       {started(), finished("https://evilcorvane.test/"), link(a)},
       {},
       {a},
       false},
      {"nor an empty window", {started(), finished("about:blank"), link(a)}, {}, {a}, false},
      {"a load that ended on the page shown before leaves that page ready",
       {started(), finished(), started(), finished(), link(a)},
       {a},
       {},
       true},
      {"a page whose process has gone takes none until it has loaded again",
       {started(), finished(), gone(), link(a), started(), link(b)},
       {},
       {a, b},
       false},
      {"...and then gets them",
       {started(), finished(), gone(), link(a), started(), finished()},
       {a},
       {},
       true},
      {"only the first URL of a report",
       {report("[\"" + a + "\", \"" + b + "\"]")},
       {},
       {a},
       false},
      {"the URL as the parser writes it",
       {link("CORVANE://Auth/./x/../callback")},
       {},
       {"corvane://Auth/callback"},
       false},
      {"a report refused whole is neither held nor delivered",
       {report("[\"" + a + "\", \"corvane://[bad\"]"), report("[]"), report("not json"), started(),
        finished(), report("[\"corvane://[bad\"]")},
       {},
       {},
       true},
      {"beyond the limit the oldest are dropped", links(1, limit + 4), {}, urls(5, limit), false},
      {"...and the newest reach the page",
       links(1, limit + 4) + std::vector{started(), finished()},
       urls(5, limit),
       {},
       true},
      {"the limit is on what waits, not on what arrives",
       links(1, limit) + std::vector{started(), finished()} + links(limit + 1, limit),
       urls(1, 2 * limit),
       {},
       true},
  };
  for (const DeliveryCase& row : cases) {
    SCOPED_TRACE(row.what);
    // Declared before the delivery, whose callback refers to it, so it is destroyed after it. Both
    // are new for each row, so no held link or readiness carries over.
    std::vector<std::string> scripts;
    DeepLinkDelivery delivery(navigation(),
                              [&](const std::string& script) { scripts.push_back(script); });
    for (const Step& step : row.steps) {
      if (!step.phase) {
        delivery.report(step.text);
        continue;
      }
      auto url = corvane::url::parse(step.text);
      // The page's URL has to parse before it can be dereferenced below. A failure here ends the
      // whole test, not just the row, and prints the text that was refused.
      ASSERT_TRUE(url.ok()) << step.text;
      delivery.page_load(*url, *step.phase);
    }
    std::vector<std::string> expected;
    for (const std::string& url : row.delivered) expected.push_back(event_for(url));
    EXPECT_EQ(scripts, expected);
    // Copied into a vector so that it can be compared with the row, order included: a queue with
    // the right links in the wrong order fails.
    EXPECT_EQ(std::vector<std::string>(delivery.held().begin(), delivery.held().end()), row.held);
    EXPECT_EQ(delivery.ready(), row.ready);
  }
}

TEST(DeepLinkDelivery, TheEventOfAHeldLinkIsTheEventOfALinkThatCameWhileReady) {
  std::vector<std::string> scripts;
  DeepLinkDelivery delivery(navigation(),
                            [&](const std::string& script) { scripts.push_back(script); });
  auto page = corvane::url::parse(kService);
  ASSERT_TRUE(page.ok());
  // Two URLs in each report, yet two scripts are expected in total, one for each report. The first
  // URL carries a quote and a closing parenthesis, so a careless path for held links would break
  // the script.
  const std::string report = R"(["corvane://x/?q=');alert(1);//", "corvane://y/"])";
  delivery.report(report);
  // Hands over the held link. A finished load is enough to make the page ready here, with no
  // started phase before it; the second report then goes out at once.
  delivery.page_load(*page, PageLoadPhase::finished);
  delivery.report(report);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], scripts[1]);
  EXPECT_EQ(dispatched_by(scripts[0]), "deep-link|string|corvane://x/?q=');alert(1);//");
}

class DeepLinkHandler : public ::testing::Test {
 protected:
  // Points the application at the fixture's own fakes, which the tests then drive and inspect.
  // They are declared before app and so outlive it. The window is put straight into the map,
  // without a builder.
  DeepLinkHandler() {
    app.dialog_service = &dialogs;
    app.deep_link_service = &deep_links;
    app.windows["main"] = std::make_unique<FakeWindow>("main");
  }
  FakeWindow& main_window() { return *app.windows.at("main"); }
  // A delivery into the main window's page, as the setup step makes it.
  std::shared_ptr<DeepLinkDelivery> delivery() {
    // Looks the window up by name for each script instead of keeping a pointer, so a window
    // destroyed in the meantime gives null and the script is dropped. The lambda holds the
    // fixture's address and must not be called after the test.
    return std::make_shared<DeepLinkDelivery>(navigation(), [this](const std::string& script) {
      if (Window* window = app.window("main")) window->evaluate_script(script);
    });
  }
  // Walks through both phases, as a real load would. The ASSERT leaves this helper only; the
  // calling test goes on and fails at its own checks.
  void service_page_loaded(DeepLinkDelivery& to) {
    auto url = corvane::url::parse(kService);
    ASSERT_TRUE(url.ok());
    to.page_load(*url, PageLoadPhase::started);
    to.page_load(*url, PageLoadPhase::finished);
  }

  FakeDialogs dialogs;
  FakeDeepLinks deep_links;
  FakeApp app;
};

TEST_F(DeepLinkHandler, EachReportWithAUrlBecomesOneScriptInTheMainWindow) {
  auto to_page = delivery();
  register_deep_link_handler(app, to_page);
  // A single subscription matters: with two, each report would run its script twice.
  ASSERT_EQ(deep_links.handlers.size(), 1u);
  service_page_loaded(*to_page);

  // Four reports, two scripts: the empty list and the URL that does not parse give none, and the
  // first report counts once although it lists two URLs.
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

TEST_F(DeepLinkHandler, ReportsBeforeTheServicePageAreHeldForIt) {
  // The handler is registered before any load, so both reports arrive while the page is not ready.
  // They must come out in order once it is, again with one URL from each.
  auto to_page = delivery();
  register_deep_link_handler(app, to_page);
  deep_links.report(R"(["corvane://a/1", "corvane://a/2"])");
  deep_links.report(R"(["corvane://b/1"])");
  EXPECT_TRUE(main_window().scripts.empty());
  service_page_loaded(*to_page);
  ASSERT_EQ(main_window().scripts.size(), 2u);
  EXPECT_EQ(dispatched_by(main_window().scripts[0]), "deep-link|string|corvane://a/1");
  EXPECT_EQ(dispatched_by(main_window().scripts[1]), "deep-link|string|corvane://b/1");
}

TEST_F(DeepLinkHandler, AReportAfterTheWindowHasGoneIsDropped) {
  auto to_page = delivery();
  register_deep_link_handler(app, to_page);
  service_page_loaded(*to_page);
  // Destroys the window while the delivery still counts its page as ready, so the next report is
  // not held but goes to the callback, which finds no window.
  app.windows.clear();
  deep_links.report(R"(["corvane://a/1"])");
  EXPECT_TRUE(app.windows.empty());  // no window is made for it
}

}  // namespace
}  // namespace corvane::main::testing
