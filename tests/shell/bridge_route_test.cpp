// The route of a page call with the program's real capability table: which calls reach
// the window module or the dispatcher, and what every other call is told.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/main/startup.h"
#include "corvane/main_thread.h"
#include "corvane/permissions/declared_data.h"
#include "corvane/text_excerpt.h"
#include "fake_main_loop.h"
#include "fakes.h"

namespace corvane::main::testing {
namespace {

// Records what reaches the window itself, so a test can tell a command that acted from one that
// only answered.
class CountingWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  Status start_dragging() override {
    ++moves;
    return {};
  }
  Status start_resize_dragging(ResizeDirection direction) override {
    resizes.push_back(direction);
    return {};
  }
  int moves = 0;
  std::vector<ResizeDirection> resizes;
};

struct Outcome {
  // Starts as an error, so a call that gets no answer fails `ok()` instead of passing as a
  // success.
  CommandAnswer answer = corvane::make_error("unanswered");
  int answers = 0;
  std::vector<std::string> dispatched;
};

// A reply that records its answers.
CommandReply recorder(Outcome& outcome) {
  // Holds `outcome` by reference, so `outcome` has to outlive every use of the reply. A second
  // answer that got through would show as a count of 2.
  return CommandReply("recorded", [&outcome](CommandAnswer answer) {
    outcome.answer = std::move(answer);
    ++outcome.answers;
  });
}

// The permission is resolved once for the suite from the program's own config. The app and the
// window are new for each test, so `moves` and `resizes` start empty.
class Route : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto context = corvane::config::build_app_context();
    ASSERT_TRUE(context.ok()) << context.error().message;
    auto table = corvane::permissions::resolve_capabilities(context->config.capabilities);
    ASSERT_TRUE(table.ok()) << table.error().message;
    permission = new CommandPermission(make_command_permission(std::move(*table)));
  }
  static void TearDownTestSuite() {
    delete permission;
    permission = nullptr;
  }

  Outcome run(const std::string& command, const std::string& page_url, bool top = true,
              const std::string& args = "{}", Window* calling = nullptr) {
    Outcome outcome;
    // The window module's commands and stand-ins for the program's three.
    CommandDispatcher dispatcher = window_commands();
    for (const char* name : {"get_device_battery", "set_traffic_light_y", "start_auth_session"}) {
      dispatcher.emplace(name,
                         [&outcome](App&, const CommandCall& call, const CommandReply& reply) {
                           outcome.dispatched.push_back(call.command);
                           reply(nlohmann::json(nullptr));
                         });
    }
    CommandCall call;
    call.command = command;
    call.args = nlohmann::json::parse(args);
    call.window = calling != nullptr ? calling : &window;
    // The label comes from the calling window, so passing another window changes both what the
    // command acts on and the label that is judged.
    CallSource source{top, page_url, call.window->label()};
    route_call(app, *permission, dispatcher, source, call, recorder(outcome));
    return outcome;
  }

  static CommandPermission* permission;
  FakeApp app;
  CountingWindow window{"main"};
};
CommandPermission* Route::permission = nullptr;

const std::vector<std::string> kGranted = {"get_device_battery", "set_traffic_light_y",
                                           "start_auth_session"};

TEST_F(Route, PagesOfTheServiceAndTheProgramOriginReachTheCommands) {
  // An explicit :443 is the default port of https, subdomains match at any depth, and path, query
  // and fragment make no difference.
  for (const char* page : {"https://corvane.test/app", "https://corvane.test:443/app",
                           "https://app.corvane.test/any/path?q=1#f", "https://a.b.corvane.test/",
                           "corvane-app://localhost/", "corvane-app://localhost/index.html"}) {
    SCOPED_TRACE(page);
    for (const std::string& command : kGranted) {
      Outcome outcome = run(command, page);
      EXPECT_EQ(outcome.answers, 1);
      EXPECT_EQ(outcome.dispatched, std::vector<std::string>{command});
      EXPECT_TRUE(outcome.answer.ok());
    }
    Outcome drag = run("plugin:window|start_dragging", page, true, R"({"label":"main"})");
    EXPECT_TRUE(drag.answer.ok());
  }
  // One drag from each of the six pages; the commands in the inner loop do not touch the window.
  EXPECT_EQ(window.moves, 6);
}

TEST_F(Route, EveryOtherPageOrCommandGetsTheNotAllowedText) {
  struct Case {
    std::string command, page;
    bool top;
  };
  // Several rows change one thing in a granted call, such as port 8443, plain http or the case of
  // a letter. `evilcorvane.test` shows that a host suffix counts only after a dot, and the
  // `evil.test` row that the name in a path or query counts for nothing.
  const std::vector<Case> cases = {
      // hosts the navigation policy admits but the capability table does not cover
      {"get_device_battery", "https://project.supabase.test/auth", true},
      {"plugin:window|start_dragging", "https://appleid.apple.test/", true},
      {"set_traffic_light_y", "https://corvane.test:8443/app", true},
      {"set_traffic_light_y", "http://corvane.test/app", true},
      {"get_device_battery", "https://evilcorvane.test/", true},
      {"get_device_battery", "https://evil.test/corvane.test?corvane.test", true},
      {"get_device_battery", "corvane-app://elsewhere/", true},
      {"get_device_battery", "about:blank", true},
      {"get_device_battery", "", true},
      // a sub-frame is never judged by the top document's URL
      {"get_device_battery", "https://corvane.test/app", false},
      // names without a grant: a letter-case variant, unknown names, other module commands
      {"Get_Device_Battery", "https://corvane.test/app", true},
      {"SET_TRAFFIC_LIGHT_Y", "https://corvane.test/app", true},
      {"no_such_command", "https://corvane.test/app", true},
      {"plugin:window|close", "https://corvane.test/app", true},
      {"plugin:window|Start_Dragging", "https://corvane.test/app", true},
      {"plugin:deep-link|get_current", "https://corvane.test/app", true},
      {"plugin:event|listen", "https://corvane.test/app", true},
      {"plugin:updater|check", "https://corvane.test/app", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.page + (c.top ? "" : " (sub-frame)"));
    Outcome outcome = run(c.command, c.page, c.top);
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_TRUE(outcome.dispatched.empty());
    ASSERT_FALSE(outcome.answer.ok());
    // An unknown name and a known one without a grant get the same wording, with the command
    // spelled as the page sent it.
    EXPECT_EQ(outcome.answer.error().message, "Command " + c.command + " not allowed by ACL");
  }
  EXPECT_EQ(window.moves, 0);
}

// What the page sent is quoted in an error at a few hundred characters, however long it is.
TEST_F(Route, AnErrorQuotesAtMostAFewHundredCharactersOfThePagesInput) {
  const std::string huge(10 * 1024 * 1024, 'n');
  // The excerpt ends in an ellipsis that comes on top of the kQuotedInputLength characters.
  const std::string shown = std::string(corvane::kQuotedInputLength, 'n') + "\u2026";
  Outcome name = run(huge, "https://corvane.test/app");
  ASSERT_FALSE(name.answer.ok());
  EXPECT_EQ(name.answer.error().message, "Command " + shown + " not allowed by ACL");

  // start_dragging is granted to this page, so the call gets past the permission and the error
  // comes from the window module's check of the label.
  const std::string label = R"({"label":")" + huge + R"("})";
  Outcome other_window =
      run("plugin:window|start_dragging", "https://corvane.test/app", true, label);
  ASSERT_FALSE(other_window.answer.ok());
  EXPECT_EQ(other_window.answer.error().message,
            "window not found: `" + shown + "` is not the calling window");

  const std::string direction = R"({"direction":")" + huge + R"("})";
  Outcome resize =
      run("plugin:window|start_resize_dragging", "https://corvane.test/app", true, direction);
  ASSERT_FALSE(resize.answer.ok());
  // The bound leaves room for the module's own words around the excerpt; the ending shows that the
  // input was cut and not left out.
  EXPECT_LT(resize.answer.error().message.size(), 400u);
  EXPECT_TRUE(resize.answer.error().message.ends_with(shown)) << resize.answer.error().message;
}

TEST_F(Route, OnlyTheWindowLabelledMainMayCall) {
  // Page and command are a granted pair; only the label of the calling window differs.
  CountingWindow other("settings");
  Outcome outcome = run("get_device_battery", "https://corvane.test/app", true, "{}", &other);
  ASSERT_FALSE(outcome.answer.ok());
  EXPECT_EQ(outcome.answer.error().message, "Command get_device_battery not allowed by ACL");
}

TEST_F(Route, AnAllowedNameThatNothingHandlesIsNotFound) {
  // Lets every call through, so that routing gets as far as looking the name up. The real table
  // would stop an ungranted name earlier, with the not-allowed text.
  CommandPermission everything = [](auto, auto, auto, auto) { return true; };
  Outcome outcome;
  CommandCall call;
  call.command = "made_up";
  call.window = &window;
  route_call(app, everything, window_commands(),
             CallSource{true, "https://corvane.test/app", "main"}, call, recorder(outcome));
  EXPECT_EQ(outcome.answers, 1);
  ASSERT_FALSE(outcome.answer.ok());
  EXPECT_EQ(outcome.answer.error().message, "Command made_up not found");
}

TEST_F(Route, TheWindowModuleActsOnTheCallingWindowOnly) {
  const std::string page = "https://corvane.test/app";
  Outcome other = run("plugin:window|start_dragging", page, true, R"({"label":"settings"})");
  EXPECT_FALSE(other.answer.ok());
  // A missing label means the calling window. The call for `settings` failed before it touched a
  // window, so `moves` is 1 and not 2.
  Outcome unlabelled = run("plugin:window|start_dragging", page, true, "{}");
  EXPECT_TRUE(unlabelled.answer.ok());
  EXPECT_EQ(window.moves, 1);

  Outcome resize = run("plugin:window|start_resize_dragging", page, true,
                       R"({"label":"main","direction":"north-west"})");
  ASSERT_TRUE(resize.answer.ok());
  EXPECT_TRUE(resize.answer->is_null());
  // Without a direction the resize starts from the south-east corner, the second entry in
  // `resizes`. The unknown `up` below fails instead of falling back to it and adds no entry.
  Outcome corner = run("plugin:window|start_resize_dragging", page, true, R"({"label":"main"})");
  EXPECT_TRUE(corner.answer.ok());
  Outcome unknown = run("plugin:window|start_resize_dragging", page, true,
                        R"({"label":"main","direction":"up"})");
  EXPECT_FALSE(unknown.answer.ok());
  EXPECT_EQ(window.resizes, (std::vector<ResizeDirection>{ResizeDirection::north_west,
                                                          ResizeDirection::south_east}));
}

// A call is answered once: by its first answer, given at once or later, on the main thread,
// by any copy of its reply; or, when every copy is dropped unanswered, with the text that
// says so, also when the last copy goes on another thread.
TEST(CommandReplies, EveryCallIsAnsweredOnce) {
  struct Answers {
    std::vector<std::string> texts;
    std::vector<bool> on_main;
  };
  // Shared with each reply's function, so the record stays valid for an answer that is delivered
  // after the reply is gone.
  auto answers = std::make_shared<Answers>();
  auto reply_for = [answers](const std::string& command) {
    return CommandReply(command, [answers](CommandAnswer answer) {
      answers->texts.push_back(answer ? answer->dump() : answer.error().message);
      answers->on_main.push_back(corvane::main_thread::is_main());
    });
  };
  corvane::testing::FakeMainLoop loop;
  std::optional<CommandReply> kept;
  loop.run([&] {
    CommandReply first = reply_for("first");
    CommandReply copy = first;
    // Copies share one answer: the `1` given through the copy counts, and both later attempts
    // leave nothing in `texts`.
    copy(nlohmann::json(1));
    first(nlohmann::json(2));
    copy(corvane::make_error("too late"));

    reply_for("dropped");  // gone at once

    // The optional carries the reply past this turn of the loop and lets the test choose when it
    // is dropped.
    kept.emplace(reply_for("kept"));
  });
  loop.run([&] { (*kept)(nlohmann::json("later")); });
  loop.run([&] {
    // This reply was answered with "later" already, so dropping it adds no text.
    kept.reset();
    kept.emplace(reply_for("dropped elsewhere"));
  });
  kept.reset();  // the last copy goes on this thread, which is not the main thread
  // An empty turn of the main loop, in which the answer owed for that drop can be given on the
  // main thread before the lists are compared.
  loop.run([] {});
  // dump() writes a JSON string with its quotes, hence `"\"later\""`, while errors appear as their
  // bare message.
  EXPECT_EQ(answers->texts,
            (std::vector<std::string>{"1", not_answered_text("dropped"), "\"later\"",
                                      not_answered_text("dropped elsewhere")}));
  EXPECT_EQ(answers->on_main, (std::vector<bool>{true, true, true, true}));
}

}  // namespace
}  // namespace corvane::main::testing
