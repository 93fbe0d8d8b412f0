/*
 * Checks how the program's menu is built and what choosing its items does, with fakes in place of
 * the system's menus, windows and dialogs. The building tests run build_app_menu on a fake service
 * and compare its log of calls, the items described and the children each submenu received. The
 * event tests pass item ids to handle_menu_event together with an opener and an update starter
 * that only record what they are given. A URL's outcome is delivered later, when the test calls
 * the stored callback, so the state before and after it can be checked separately.
 */
#include "corvane/main/app_menu.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace corvane::main::testing {
namespace {

// The exact order of calls to the menu service. All items and both separators are made before any
// submenu's title is read, one separator for each submenu that is extended. Titles are then read
// in menu order, and a matching submenu is filled before the next title is read.
const std::vector<std::string> kBuildCalls = {
    "standard",
    "item:reload",
    "separator",
    "separator",
    "item:check_updates",
    "item:reinstall",
    "text:Corvane",
    "append:Corvane:separator",
    "append:Corvane:item:check_updates",
    "append:Corvane:item:reinstall",
    "text:File",
    "text:Edit",
    "text:View",
    "append:View:separator",
    "append:View:item:reload",
    "text:Window",
    "text:Help",
};

TEST(AppMenu, AddsTheProgramsItemsToViewAndTheApplicationMenu) {
  FakeMenuService menus;
  auto menu = build_app_menu(menus);
  ASSERT_TRUE(menu.ok()) << menu.error().message;
  // The menu handed back is the very object the service built, not another one with equal
  // contents.
  EXPECT_EQ(menu->get(), menus.built.get());
  EXPECT_EQ(menus.log->calls, kBuildCalls);

  EXPECT_EQ(menus.submenus["Corvane"]->children,
            (std::vector<std::string>{"separator", "item:check_updates", "item:reinstall"}));
  EXPECT_EQ(menus.submenus["View"]->children,
            (std::vector<std::string>{"separator", "item:reload"}));
  for (const char* other : {"File", "Edit", "Window", "Help"}) {
    EXPECT_TRUE(menus.submenus[other]->children.empty()) << other;
  }
}

TEST(AppMenu, ItemsCarryTheirIdsTextsAndAccelerators) {
  FakeMenuService menus;
  ASSERT_TRUE(build_app_menu(menus).ok());
  // Stops here on a wrong count, because the indexing below would otherwise run past the end.
  // Descriptions are in the order the items were made: reload, check_updates, reinstall.
  ASSERT_EQ(menus.descriptions.size(), 3u);
  EXPECT_EQ(menus.descriptions[0].id, "reload");
  EXPECT_EQ(menus.descriptions[0].text, "Reload");
  EXPECT_EQ(menus.descriptions[0].accelerator, std::optional<std::string>("CmdOrCtrl+R"));
  EXPECT_EQ(menus.descriptions[1].id, "check_updates");
  // U+2026 HORIZONTAL ELLIPSIS, not three full stops.
  EXPECT_EQ(menus.descriptions[1].text, "Check for Updates\xE2\x80\xA6");
  EXPECT_EQ(menus.descriptions[1].accelerator, std::nullopt);
  EXPECT_EQ(menus.descriptions[2].id, "reinstall");
  EXPECT_EQ(menus.descriptions[2].text, "Reinstall Latest Version\xE2\x80\xA6");
  EXPECT_EQ(menus.descriptions[2].accelerator, std::nullopt);
  for (const auto& description : menus.descriptions) EXPECT_TRUE(description.enabled);
}

TEST(AppMenu, TheApplicationMenuIsFoundByItsFixedTitle) {
  // A product name other than "Corvane": no update items, and still no error.
  FakeMenuService menus({"Other", "File", "Edit", "View", "Window", "Help"});
  ASSERT_TRUE(build_app_menu(menus).ok());
  EXPECT_TRUE(menus.submenus["Other"]->children.empty());
  // The two children are the separator and the reload item: a missing application menu does not
  // keep View from being filled.
  EXPECT_EQ(menus.submenus["View"]->children.size(), 2u);

  // Titles are compared byte for byte.
  FakeMenuService lower({"corvane", "view"});
  ASSERT_TRUE(build_app_menu(lower).ok());
  EXPECT_TRUE(lower.submenus["corvane"]->children.empty());
  EXPECT_TRUE(lower.submenus["view"]->children.empty());
}

// Each entry names one call in the form the log uses, covering the standard menu, making items,
// reading a title and appending. The failing call is itself logged, so it must be the last entry.
TEST(AppMenu, TheFirstFailingOperationEndsTheConstruction) {
  const std::vector<std::string> failures = {
      "standard",
      "item:reload",
      "separator",
      "item:check_updates",
      "item:reinstall",
      "text:Corvane",
      "append:View:item:reload",
      "append:Corvane:separator",
  };
  for (const auto& failure : failures) {
    FakeMenuService menus;
    menus.log->fail_on = failure;
    auto menu = build_app_menu(menus);
    EXPECT_FALSE(menu.ok()) << failure;
    // Nothing is attempted after the failing call.
    ASSERT_FALSE(menus.log->calls.empty());
    EXPECT_EQ(menus.log->calls.back(), failure);
  }
}

// Gives each test an app with one window labelled "main", a fake dialog service and an installer
// address. The functions from opener() and updates() capture this fixture, so they must not be
// called after it is gone.
class MenuEvents : public ::testing::Test {
 protected:
  MenuEvents() {
    app.context_.config.installer_download_url = "https://corvane.test/downloads/Corvane.dmg";
    app.dialog_service = &dialogs;
    app.windows["main"] = std::make_unique<FakeWindow>("main");
  }
  // Records each URL and keeps what the opener calls when it has ended, for the test to
  // call: the opener returns before its end.
  UrlOpener opener() {
    return [this](const std::string& url, UrlOpened done) {
      opened.push_back(url);
      ends.push_back(std::move(done));
    };
  }
  // Keeps only whether the user asked for the run; no update work is started.
  UpdateStarter updates() {
    return [this](App&, bool user_initiated) { update_runs.push_back(user_initiated); };
  }
  FakeApp app;
  FakeDialogs dialogs;
  std::vector<std::string> opened;
  // Grows in step with `opened`: ends[i] reports the outcome of opened[i].
  std::vector<UrlOpened> ends;
  std::vector<bool> update_runs;
};

TEST_F(MenuEvents, ReloadEvaluatesTheReloadScriptInTheMainWindow) {
  handle_menu_event(app, {"reload"}, opener(), updates());
  EXPECT_EQ(app.windows["main"]->scripts, std::vector<std::string>{"window.location.reload()"});
  EXPECT_TRUE(opened.empty());
}

// The window is looked up by its label, so another open window is not reloaded in its place.
TEST_F(MenuEvents, ReloadWithoutAMainWindowDoesNothing) {
  app.windows.clear();
  app.windows["other"] = std::make_unique<FakeWindow>("other");
  handle_menu_event(app, {"reload"}, opener(), updates());
  EXPECT_TRUE(app.windows["other"]->scripts.empty());
}

TEST_F(MenuEvents, ReinstallOpensTheInstallerDownload) {
  handle_menu_event(app, {"reinstall"}, opener(), updates());
  EXPECT_EQ(opened, std::vector<std::string>{"https://corvane.test/downloads/Corvane.dmg"});
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_TRUE(ends[0]);
  // A default Status stands for success, and success shows the user nothing.
  ends[0](corvane::Status{});
  EXPECT_TRUE(dialogs.shown.empty());
}

// The opener's failure comes after the menu's handler has returned; the dialog with it.
TEST_F(MenuEvents, ReinstallFailureShowsTheErrorDialog) {
  handle_menu_event(app, {"reinstall"}, opener(), updates());
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_TRUE(ends[0]);
  // The error's text must appear after a blank line in the dialog's message, so the user sees the
  // cause as well as the general sentence.
  ends[0](corvane::make_error("/usr/bin/xdg-open exited with status 3"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Could not download Corvane");
  EXPECT_EQ(dialogs.shown[0].message,
            "Corvane could not open the latest installer.\n\n/usr/bin/xdg-open exited with "
            "status 3");
  EXPECT_EQ(dialogs.shown[0].kind, MessageKind::error);
}

// Ids match exactly: a different case, a trailing space or an empty id selects nothing. Ids that
// belong to no item of the program, such as "quit" and "copy", are passed over without an error.
TEST_F(MenuEvents, OtherIdsDoNothing) {
  for (const char* id : {"Check_updates", "Reload", "RELOAD", "reinstall ", "quit", "copy", ""}) {
    handle_menu_event(app, {id}, opener(), updates());
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(app.windows["main"]->scripts.empty());
  EXPECT_TRUE(update_runs.empty());
}

// Two choices give two runs: the handler does not merge or hold back repeats. Both carry true,
// which marks them as asked for by the user.
TEST_F(MenuEvents, CheckForUpdatesStartsAUserInitiatedRun) {
  handle_menu_event(app, {"check_updates"}, opener(), updates());
  handle_menu_event(app, {"check_updates"}, opener(), updates());
  EXPECT_EQ(update_runs, (std::vector<bool>{true, true}));
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace corvane::main::testing
