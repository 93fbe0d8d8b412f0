/*
 * Runs the setup step and the page-load handler against fake windows, menus and deep links that
 * record what is asked of them. Setup installs the menu, registers its handlers on a window
 * builder and builds the window; the tests then call those handlers themselves, playing the part
 * of the shell. Most checks follow the page-load phases, since the button layout, the page
 * scripts, waiting deep links and the first page's work hang on a finished load. The failure cases
 * separate errors returned to the caller from those that end the process.
 */
#include "corvane/main/setup.h"

#include <gtest/gtest.h>

#include "corvane/main/page_scripts.h"
#include "corvane/shell/gtk/core/page_recovery.h"
#include "corvane/traffic_light/traffic_light.h"
#include "fakes.h"

namespace corvane::main::testing {
namespace {

// The label is a parameter so that a test can put a differently named window first in the
// configuration.
config::WindowEntry main_entry(std::string label = "main") {
  config::WindowEntry entry{};
  entry.label = std::move(label);
  entry.url = "https://corvane.test/app";
  return entry;
}

// Holds a configuration that setup accepts: one window, the hosts that may be navigated to and one
// deep-link scheme. Tests spoil a single part of it, or copy its context into another FakeApp, to
// reach a failure.
class Setup : public ::testing::Test {
 protected:
  Setup() {
    app.context_.config.windows = {main_entry()};
    app.context_.config.navigation = {"corvane.test", "appleid.apple.test", "apple.test",
                                      "project.supabase.test"};
    app.context_.config.deep_link_schemes = {"corvane"};
    app.deep_link_service = &deep_links;
  }
  // Records the address and ignores the completion callback, so nothing is reported back to the
  // caller. It captures the fixture by pointer and must not be called after the test has ended.
  UrlOpener opener() {
    return [this](const std::string& url, const UrlOpened&) { opened.push_back(url); };
  }
  // Counts the runs of the first page's work (the trial's settling, the launch update).
  FirstPageWork first_page_work() {
    return [this](App&) { ++first_page_runs; };
  }
  // Declared before the app, which keeps a pointer to it: members are destroyed in reverse order,
  // so the service outlives the app.
  FakeDeepLinks deep_links;
  FakeApp app;
  std::vector<std::string> opened;
  int first_page_runs = 0;
};

TEST_F(Setup, InstallsTheMenuThenBuildsTheMainWindow) {
  auto status = setup(app, opener(), first_page_work());
  ASSERT_TRUE(status.ok()) << status.error().message;

  EXPECT_EQ(app.menus_.log->calls.back(), "install");
  EXPECT_EQ(app.menus_.installed, app.menus_.built);
  // Scripts and handlers are in place before the window is built, which keeps its state.
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"window_builder:main", "init_script", "navigation",
                                      "page_load", "screen_rule", "remember_state", "build"}));
  ASSERT_EQ(app.init_scripts.size(), 1u);
  EXPECT_EQ(app.init_scripts[0].first, kDocumentStartScript);
  EXPECT_EQ(app.init_scripts[0].second, ScriptFrames::main_frame_only);

  // The traffic lights are laid out at 12 right after the build.
  FakeWindow& window = *app.windows.at("main");
  EXPECT_EQ(window.button_places,
            std::vector<WindowButtonPlaces>{corvane::traffic_light::traffic_light_layout(12)});
  // Building the window is not a page load, so neither the load scripts nor the first page's work
  // may have run by now.
  EXPECT_TRUE(window.scripts.empty());
  EXPECT_EQ(first_page_runs, 0);
}

TEST_F(Setup, TheFirstPageWorkStartsOnceTheFirstLoadHasFinished) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  FakeWindow& window = *app.windows.at("main");
  auto url = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(url.ok());
  // A started load without a finish must not count. The three complete loads that follow give one
  // run in all, so the work is tied to the first finish and not repeated on reloads.
  app.page_load(window, *url, PageLoadPhase::started);
  EXPECT_EQ(first_page_runs, 0);
  for (int load = 0; load < 3; ++load) {
    app.page_load(window, *url, PageLoadPhase::started);
    app.page_load(window, *url, PageLoadPhase::finished);
  }
  EXPECT_EQ(first_page_runs, 1);
  // The load-finished work runs for every load as before.
  EXPECT_FALSE(window.scripts.empty());
}

TEST_F(Setup, TheNavigationHandlerUsesTheConfiguredHosts) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  auto inside = corvane::url::parse("https://app.corvane.test/");
  auto outside = corvane::url::parse("https://example.test/");
  ASSERT_TRUE(inside.ok() && outside.ok());
  using corvane::shell::NavigationFrame;
  using corvane::shell::NavigationKind;
  // The configuration names corvane.test, so app.corvane.test passes as a subdomain of it. The
  // outside address is refused in the window and handed to the opener instead; the single entry in
  // opened shows that the inside one was not sent there too.
  EXPECT_TRUE(app.navigation({*inside, NavigationKind::show, *inside, NavigationFrame::top, true}));
  EXPECT_FALSE(
      app.navigation({*outside, NavigationKind::show, *inside, NavigationFrame::top, true}));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/"});
}

// Only the service's own pages take the pointer or the screen; the sign-in pages never do.
TEST_F(Setup, OnlyTheServicesPagesMayTakeThePointerAndTheScreen) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  ASSERT_TRUE(app.screen_rule);
  // The sign-in hosts are in the navigation list yet give false here, so being allowed to load is
  // not enough for the screen rule. The program's own failure page and about:blank are refused as
  // well.
  for (const auto& [page, may] : std::vector<std::pair<const char*, bool>>{
           {"https://corvane.test/app", true},
           {"https://app.corvane.test/x", true},
           {"https://appleid.apple.test/auth", false},
           {"https://project.supabase.test/auth/v1/authorize", false},
           {"corvane-app://localhost/failure.html", false},
           {"about:blank", false}}) {
    auto url = corvane::url::parse(page);
    ASSERT_TRUE(url.ok()) << page;
    EXPECT_EQ(app.screen_rule(*url), may) << page;
  }
}

// A link of the program's own scheme on the page reaches the page as a deep link, as one
// from the desktop would, and never the opener (which would start the program again).
TEST_F(Setup, APageLinkOfTheProgramsSchemeIsADeepLinkOfThePage) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  FakeWindow& window = *app.windows.at("main");
  auto page = corvane::url::parse("https://corvane.test/app");
  auto link = corvane::url::parse("corvane://auth/from-the-page?n=1");
  ASSERT_TRUE(page.ok() && link.ok());
  app.page_load(window, *page, PageLoadPhase::started);
  app.page_load(window, *page, PageLoadPhase::finished);
  // The finished load makes the page ready to take links, and clearing its scripts leaves the deep
  // link as the one script counted below. The navigation itself is still refused, because the link
  // is delivered as an event and not loaded.
  window.scripts.clear();
  EXPECT_FALSE(app.navigation({*link, corvane::shell::NavigationKind::show, *page,
                               corvane::shell::NavigationFrame::top, true}));
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_NE(window.scripts[0].find("corvane://auth/from-the-page?n=1"), std::string::npos);
  EXPECT_TRUE(opened.empty());
}

TEST_F(Setup, TheMainWindowIsSubscribedToDeepLinks) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  ASSERT_EQ(deep_links.handlers.size(), 1u);
  FakeWindow& window = *app.windows.at("main");
  auto page = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(page.ok());
  app.page_load(window, *page, PageLoadPhase::started);
  app.page_load(window, *page, PageLoadPhase::finished);
  window.scripts.clear();
  // The service reports a JSON array of addresses, and the page receives the element itself as the
  // event's detail, quoted as a JavaScript string.
  deep_links.report(R"(["corvane://auth/callback?code=1"])");
  EXPECT_EQ(window.scripts,
            std::vector<std::string>{"window.dispatchEvent(new CustomEvent('deep-link', "
                                     "{ detail: \"corvane://auth/callback?code=1\" }))"});
}

TEST_F(Setup, ALinkBeforeTheServicePageArrivesAfterItsLoadTimeWork) {
  ASSERT_TRUE(setup(app, opener(), first_page_work()).ok());
  FakeWindow& window = *app.windows.at("main");
  // No page has loaded yet, so the link has to be held; a script run now would reach no listener
  // of the service's page.
  deep_links.report(R"(["corvane://auth/callback?code=1"])");
  EXPECT_TRUE(window.scripts.empty());

  // The program's own page (the service cannot be reached) does not take it.
  auto own = corvane::url::parse(
      corvane::shell::failure_page_url(corvane::shell::FailureReason::offline, "t"));
  auto page = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(own.ok() && page.ok());
  // The service's load starts but is overtaken by the program's own page, whose finish brings the
  // two load scripts and no link. The link stays held through the next start and is sent on the
  // service page's finish, after both load scripts, so the page is already marked as the desktop
  // one when the event arrives.
  app.page_load(window, *page, PageLoadPhase::started);
  app.page_load(window, *own, PageLoadPhase::started);
  app.page_load(window, *own, PageLoadPhase::finished);
  EXPECT_EQ(window.scripts, (std::vector<std::string>{load_finished_script(), drag_script()}));

  window.scripts.clear();
  app.page_load(window, *page, PageLoadPhase::started);
  EXPECT_TRUE(window.scripts.empty());
  app.page_load(window, *page, PageLoadPhase::finished);
  EXPECT_EQ(window.scripts,
            (std::vector<std::string>{load_finished_script(), drag_script(),
                                      "window.dispatchEvent(new CustomEvent('deep-link', "
                                      "{ detail: \"corvane://auth/callback?code=1\" }))"}));
}

TEST_F(Setup, MenuFailuresEndTheSetupBeforeAnyWindow) {
  for (const char* failure : {"standard", "separator", "install"}) {
    // Each failure point gets a fresh app, so calls recorded in one round cannot hide or fake a
    // result in the next. An empty call list shows that not even the window builder was requested.
    FakeApp failing;
    failing.context_ = app.context_;
    failing.menus_.log->fail_on = failure;
    EXPECT_FALSE(setup(failing, opener(), first_page_work()).ok()) << failure;
    EXPECT_TRUE(failing.calls.empty()) << failure;
  }
}

TEST_F(Setup, WindowFailuresEndTheSetup) {
  // Two separate points can fail: getting the builder, then building the window. Each has its own
  // message, which setup must pass on unchanged.
  app.fail_builder = true;
  auto status = setup(app, opener(), first_page_work());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "no builder");

  FakeApp failing_build;
  failing_build.context_ = app.context_;
  failing_build.fail_build = true;
  status = setup(failing_build, opener(), first_page_work());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "no window");
}

TEST_F(Setup, NoWindowEntryIsFatal) {
  app.context_.config.windows.clear();
  // The exit happens in a child process, so the test itself goes on. The anchors at both ends
  // require this line to be the whole of the error output.
  EXPECT_EXIT((void)setup(app, opener(), first_page_work()), ::testing::ExitedWithCode(1),
              "^no window configuration was found in the application's configuration file\n$");
}

TEST_F(Setup, AFirstEntryWithAnotherLabelIsFatalAfterTheBuild) {
  // A matching entry in second place does not help: the window is built from the first entry, and
  // the later lookup of "main" finds nothing.
  app.context_.config.windows = {main_entry("other"), main_entry("main")};
  EXPECT_EXIT({ (void)setup(app, opener(), first_page_work()); }, ::testing::ExitedWithCode(1),
              "window labelled `main`");
}

TEST(PageLoad, FinishedLoadResetsTrafficLightsThenRunsBothScripts) {
  FakeWindow window("main");
  // The layout for 30 makes the reset visible: the started phase must leave it as the sole entry,
  // and the finish must add the layout for 12 after it.
  corvane::traffic_light::position_traffic_lights(window, 30);  // as a page might have set
  auto url = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(url.ok());

  on_page_load(window, *url, PageLoadPhase::started);
  EXPECT_TRUE(window.scripts.empty());
  EXPECT_EQ(window.button_places,
            std::vector<WindowButtonPlaces>{corvane::traffic_light::traffic_light_layout(30)});

  on_page_load(window, *url, PageLoadPhase::finished);
  ASSERT_EQ(window.button_places.size(), 2u);
  EXPECT_EQ(window.button_places[1], corvane::traffic_light::traffic_light_layout(12));
  EXPECT_EQ(window.scripts, (std::vector<std::string>{load_finished_script(), drag_script()}));
}

}  // namespace
}  // namespace corvane::main::testing
