// Fakes of the window shell for the program's unit tests: a menu service that records
// what is made and can fail on request, windows that record what they are told, services,
// and an application handing them out.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shell/app.h"

namespace corvane::main::testing {

using namespace corvane::shell;
namespace config = corvane::config;
using corvane::make_error;
using corvane::Result;
using corvane::Status;

// --- windows --------------------------------------------------------------------------

class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // Kept as text and not run. A test that cares about the effect runs the recorded script in a
  // JavaScript context of its own.
  void evaluate_script(const std::string& script) override { scripts.push_back(script); }
  void place_window_buttons(const WindowButtonPlaces& places) override {
    button_places.push_back(places);
  }
  // Both drags report success and leave no trace, so a test cannot tell from this window that one
  // was started.
  Status start_dragging() override { return {}; }
  Status start_resize_dragging(ResizeDirection) override { return {}; }

  std::string label_;
  std::vector<std::string> scripts;
  std::vector<WindowButtonPlaces> button_places;
};

// --- menus ----------------------------------------------------------------------------

struct MenuLog {
  // One log is shared by the menu service and its submenus, so calls on different objects stand in
  // a single order.
  std::vector<std::string> calls;  // "standard", "item:reload", "separator", "append:View:..."
  // Must equal the logged text in full: adding the item with id "reload" to View is
  // "append:View:item:reload". The failing call is logged too, so it is the last entry if the
  // program stops there.
  std::string fail_on;             // a call name that fails instead
};

class FakeItem : public MenuItem {
 public:
  explicit FakeItem(std::string item_name) : name(std::move(item_name)) {}
  Submenu* as_submenu() override { return nullptr; }
  std::string name;  // "item:<id>:<text>" or "separator"
};

class FakeSubmenu : public Submenu {
 public:
  FakeSubmenu(std::string submenu_title, std::shared_ptr<MenuLog> menu_log)
      : title(std::move(submenu_title)), log(std::move(menu_log)) {}
  // Can write to the log although it is const, because only the pointer is part of this object and
  // the log lies outside it.
  Result<std::string> text() const override {
    log->calls.push_back("text:" + title);
    if (log->fail_on == "text:" + title) return make_error("cannot read " + title);
    return title;
  }
  Status append(std::shared_ptr<MenuItem> item) override {
    // Items made by this file's service are known by their name; another kind of item is noted as
    // "?". Only the name is kept, so the submenu does not keep the item alive.
    auto* fake = dynamic_cast<FakeItem*>(item.get());
    const std::string call = "append:" + title + ":" + (fake ? fake->name : "?");
    log->calls.push_back(call);
    if (log->fail_on == call) return make_error("cannot append");
    // Reached only after a successful append, so children shows what the menu really holds while
    // the log also has the failed try.
    children.push_back(fake ? fake->name : "?");
    return {};
  }
  std::string title;
  std::shared_ptr<MenuLog> log;
  std::vector<std::string> children;
};

class FakeMenu : public Menu {
 public:
  // Gives a copy of the list. Adding to that copy does not change the menu, but the entries are
  // shared, so appending to a submenu found in it does.
  Result<std::vector<std::shared_ptr<MenuItem>>> items() const override { return entries; }
  std::vector<std::shared_ptr<MenuItem>> entries;
};

// Builds menus from fakes and puts each step through record(), which is where a requested failure
// happens. A test picks the call to fail in log, runs the program's menu code, then compares the
// log, the submenus and the installed menu.
class FakeMenuService : public MenuService {
 public:
  explicit FakeMenuService(std::vector<std::string> titles = {"Corvane", "File", "Edit", "View",
                                                              "Window", "Help"})
      : titles_(std::move(titles)) {}
  Result<std::shared_ptr<Menu>> standard_menu() override {
    // Despite its name, failed holds the status of the call, and !failed is the case where it went
    // wrong. The same pattern returns early in the methods below, before they change anything.
    if (auto failed = record("standard"); !failed) return failed.error();
    auto menu = std::make_shared<FakeMenu>();
    for (const auto& title : titles_) {
      auto submenu = std::make_shared<FakeSubmenu>(title, log);
      // The same object goes into the map, for the test to look up by title, and into the menu.
      // With a repeated title the map keeps the later submenu while the menu holds both.
      submenus[title] = submenu;
      menu->entries.push_back(submenu);
    }
    // A plain item at the top level is skipped by the program.
    menu->entries.push_back(std::make_shared<FakeItem>("top-level item"));
    // Kept so that a test can check that the menu installed later is this very object and not
    // another one.
    built = menu;
    return std::shared_ptr<Menu>(menu);
  }
  Result<std::shared_ptr<MenuItem>> item(const MenuItemSpec& description) override {
    if (auto failed = record("item:" + description.id); !failed) return failed.error();
    descriptions.push_back(description);
    return std::shared_ptr<MenuItem>(std::make_shared<FakeItem>("item:" + description.id));
  }
  Result<std::shared_ptr<MenuItem>> separator() override {
    if (auto failed = record("separator"); !failed) return failed.error();
    return std::shared_ptr<MenuItem>(std::make_shared<FakeItem>("separator"));
  }
  Status set_application_menu(std::shared_ptr<Menu> menu) override {
    if (auto failed = record("install"); !failed) return failed;
    installed = std::move(menu);
    return {};
  }

  // Logs first and fails second. With fail_on set to "item:reload", making that item is logged and
  // gives the error "cannot item:reload"; the other calls go on as usual.
  Status record(const std::string& call) {
    log->calls.push_back(call);
    if (log->fail_on == call) return make_error("cannot " + call);
    return {};
  }

  std::shared_ptr<MenuLog> log = std::make_shared<MenuLog>();
  std::vector<std::string> titles_;
  std::map<std::string, std::shared_ptr<FakeSubmenu>> submenus;
  std::vector<MenuItemSpec> descriptions;
  std::shared_ptr<Menu> built;
  std::shared_ptr<Menu> installed;
};

// --- services -------------------------------------------------------------------------

class FakeDialogs : public MessageDialogService {
 public:
  // The callback is discarded, so no dialog is ever answered here; code that waits for the answer
  // stays waiting.
  void show(MessageDialog dialog, std::function<void(bool)>) override {
    shown.push_back(std::move(dialog));
  }
  std::vector<MessageDialog> shown;
};

// The question before another program gets a link: `programs` names the program of each
// scheme; the test answers the open question with answer().
class FakeExternalLinks : public ExternalLinkService {
 public:
  struct Question {
    std::string url;
    std::string program;
    std::function<void(bool)> on_answer;
  };
  std::optional<std::string> handler_name(std::string_view scheme) override {
    // Turned into a string because the map's keys are strings and its plain ordering cannot look
    // up a view. A scheme not listed in programs has no handler.
    auto found = programs.find(std::string(scheme));
    if (found == programs.end()) return std::nullopt;
    return found->second;
  }
  void ask(const std::string& url, const std::string& program,
           std::function<void(bool)> on_answer) override {
    asked.push_back({url, program, std::move(on_answer)});
  }
  void tell_no_handler(std::string_view scheme) override { told.emplace_back(scheme); }
  void answer(bool open) {
    // Answers the newest question, and one must be open, since back() on an empty vector is
    // undefined. The question is moved out and removed before its callback runs, so a callback
    // that asks again cannot disturb the one being answered.
    Question question = std::move(asked.back());
    asked.pop_back();
    question.on_answer(open);
  }
  std::map<std::string, std::string> programs;
  std::vector<Question> asked;
  std::vector<std::string> told;
};

// The deep-link service: a test hands reports to the subscribers with report().
class FakeDeepLinks : public DeepLinkService {
 public:
  void on_open_urls(OpenUrlsHandler handler) override { handlers.push_back(std::move(handler)); }
  void report(const std::string& urls_json) {
    // Calls the handlers in the order they subscribed, before returning. A handler must not
    // subscribe another one meanwhile, because growing the vector would break this loop.
    for (const auto& handler : handlers) handler(urls_json);
  }
  std::vector<OpenUrlsHandler> handlers;
};

// --- the application ------------------------------------------------------------------

class FakeApp;

// Keeps no record of its own: what it is told is written into the application, where a test can
// still read it after the builder is gone. The methods are defined below FakeApp because they need
// its members.
class FakeWindowBuilder : public WindowBuilder {
 public:
  FakeWindowBuilder(FakeApp& owner, config::WindowEntry window_entry)
      : app(owner), entry(std::move(window_entry)) {}
  void add_initialization_script(std::string script, ScriptFrames frames) override;
  void set_navigation_handler(NavigationHandler handler) override;
  void set_page_load_handler(PageLoadHandler handler) override;
  void remember_state() override;
  void set_screen_rule(ScreenRule rule) override;
  Result<Window*> build() override;

  // A reference, so the application has to outlive the builder. The entry beside it is a copy.
  FakeApp& app;
  config::WindowEntry entry;
};

// Stands in for the whole shell. It owns the windows, hands out the fakes, and gathers builder
// steps, restarts and notifications in calls, so their order relative to each other can be
// checked.
class FakeApp : public App {
 public:
  const config::AppContext& context() const override { return context_; }
  MenuService& menus() override { return menus_; }
  Result<std::unique_ptr<WindowBuilder>> window_builder(const config::WindowEntry& entry) override {
    calls.push_back("window_builder:" + entry.label);
    if (fail_builder) return make_error("no builder");
    return std::unique_ptr<WindowBuilder>(std::make_unique<FakeWindowBuilder>(*this, entry));
  }
  Window* window(std::string_view label) override {
    auto found = windows.find(std::string(label));
    // The map keeps ownership, so the pointer is good only until the window is erased or replaced.
    return found != windows.end() ? found->second.get() : nullptr;
  }
  DeepLinkService& deep_links() override { return *deep_link_service; }
  MessageDialogService& dialogs() override { return *dialog_service; }
  ExternalLinkService& external_links() override { return *external_link_service; }
  // Only noted, and it returns: code after a restart request still runs in a test.
  void restart(std::vector<std::string> launcher) override {
    calls.push_back("restart");
    restart_launcher = std::move(launcher);
  }
  std::vector<std::string> restart_launcher;
  void send_notification(const Notification& notification) override {
    calls.push_back("notification:" + notification.title);
    notifications.push_back(notification);
  }
  std::vector<Notification> notifications;

  config::AppContext context_;
  FakeMenuService menus_;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  // The services the application gives: its own fakes, or a test's.
  FakeDeepLinks own_deep_links;
  FakeDialogs own_dialogs;
  FakeExternalLinks own_external_links;
  // These start at the application's own fakes, and a test may point them elsewhere. They are
  // dereferenced without a check, so they must not be null and the target must live as long as it
  // is used.
  DeepLinkService* deep_link_service = &own_deep_links;
  MessageDialogService* dialog_service = &own_dialogs;
  ExternalLinkService* external_link_service = &own_external_links;
  std::vector<std::string> calls;
  // Two separate points of failure: this one refuses the builder itself, while fail_build lets the
  // builder be set up and refuses the window at the end.
  bool fail_builder = false;
  bool fail_build = false;
  std::vector<std::pair<std::string, ScriptFrames>> init_scripts;
  // One slot for the whole application, not one for each window: when a second window is built,
  // its handler replaces the first. Tests call it directly to play a navigation.
  NavigationHandler navigation;
  ScreenRule screen_rule;
  PageLoadHandler page_load;
};

inline void FakeWindowBuilder::add_initialization_script(std::string script, ScriptFrames frames) {
  // Logs the bare name of the step, as the other setters do, so a test can compare the order of
  // the setup; the script itself goes to init_scripts.
  app.calls.push_back("init_script");
  app.init_scripts.emplace_back(std::move(script), frames);
}
inline void FakeWindowBuilder::set_navigation_handler(NavigationHandler handler) {
  app.calls.push_back("navigation");
  app.navigation = std::move(handler);
}
inline void FakeWindowBuilder::set_page_load_handler(PageLoadHandler handler) {
  app.calls.push_back("page_load");
  app.page_load = std::move(handler);
}
inline void FakeWindowBuilder::set_screen_rule(ScreenRule rule) {
  app.calls.push_back("screen_rule");
  app.screen_rule = std::move(rule);
}
inline void FakeWindowBuilder::remember_state() {
  app.calls.push_back("remember_state");
}
inline Result<Window*> FakeWindowBuilder::build() {
  app.calls.push_back("build");
  if (app.fail_build) return make_error("no window");
  auto window = std::make_unique<FakeWindow>(entry.label);
  // The pointer is taken before ownership moves into the map, since the unique_ptr is empty
  // afterwards. Building a second window with the same label destroys the first, and pointers to
  // that one become invalid.
  Window* result = window.get();
  app.windows[entry.label] = std::move(window);
  return result;
}

}  // namespace corvane::main::testing
