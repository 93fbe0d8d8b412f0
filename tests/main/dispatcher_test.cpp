// The program's command table: its names, arguments taken in order, the answers, and
// names it does not know.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "corvane/main/bundle_paths.h"
#include "corvane/main/commands.h"
#include "fake_main_loop.h"
#include "fakes.h"

namespace corvane::main::testing {
namespace {

// What one dispatch() led to. The count is kept apart from the value so that a missing answer and
// a second answer can both be seen.
struct Answer {
  bool handled = false;  // the table holds the name
  int answers = 0;
  // Starts as an error, so a command that never answers cannot pass a check for success.
  CommandAnswer value = corvane::make_error("unanswered");
};

// Replaces the three operations behind the program's commands with recorders and sends calls
// through a real table. A test sets the results the operations give, dispatches by name, and reads
// answer and the recorded calls.
class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() {
    // Answers at once, or keeps the answer for the test to give, as the helper's end.
    operations.device_battery = [this](std::function<void(corvane::Result<nlohmann::json>)> done) {
      ++battery_runs;
      // With battery_later set, the callback is stored and the command stays open until the test
      // calls it; otherwise the answer comes before the handler returns.
      if (battery_later) {
        battery_answers.push_back(std::move(done));
      } else {
        done(battery);
      }
    };
    operations.position_traffic_lights = [this](Window& w, double y) {
      positioned.emplace_back(&w, y);
    };
    // Notes the attempt even when auth_result is an error, so an empty auth_started means that the
    // operation was not reached at all.
    operations.start_auth_session = [this](corvane::shell::App&, Window& w,
                                           const std::string& url) -> corvane::Status {
      auth_started.emplace_back(&w, url);
      return auth_result;
    };
  }

  // Runs one call; returns whether the table holds its name.
  bool dispatch(const std::string& command, const std::string& args, bool bytes = false,
                bool with_window = true) {
    CommandCall call;
    call.command = command;
    // The text must be valid JSON, or parse() throws and the test fails before the table is asked.
    call.args = nlohmann::json::parse(args);
    call.bytes_payload = bytes;
    call.window = with_window ? &window : nullptr;
    // Cleared for each call, so counts and values never add up over several calls in a test. The
    // recorders, such as positioned, are not cleared here.
    answer = Answer{};
    // The table and the call are locals, gone when this function returns. A callback kept in
    // battery_answers is used after that, so it must not depend on either.
    const CommandDispatcher table = make_command_dispatcher(operations);
    auto handler = table.find(command);
    if (handler == table.end()) return false;
    answer.handled = true;
    handler->second(app, call, CommandReply(command, [this](CommandAnswer value) {
                      answer.value = std::move(value);
                      ++answer.answers;
                    }));
    return true;
  }

  FakeApp app;
  FakeWindow window{"main"};
  CommandOperations operations;
  Answer answer;
  corvane::Result<nlohmann::json> battery =
      nlohmann::json::parse(R"({"batteryLevel":0.85,"isCharging":false})");
  int battery_runs = 0;
  bool battery_later = false;
  std::vector<std::function<void(corvane::Result<nlohmann::json>)>> battery_answers;
  std::vector<std::pair<Window*, double>> positioned;
  corvane::Status auth_result;
  std::vector<std::pair<Window*, std::string>> auth_started;
};

// An integer is accepted as a number, 20 arriving as 20.0, and a negative value passes unchanged:
// the command sets no lower bound.
TEST_F(Dispatcher, SetTrafficLightYPassesTheNumberOnAndAnswersNull) {
  for (const auto& [args, y] : std::vector<std::pair<std::string, double>>{
           {R"({"y":20})", 20.0}, {R"({"y":20.5})", 20.5}, {R"({"y":-5})", -5.0}}) {
    SCOPED_TRACE(args);
    positioned.clear();
    ASSERT_TRUE(dispatch("set_traffic_light_y", args));
    ASSERT_EQ(answer.answers, 1);
    ASSERT_TRUE(answer.value.ok());
    EXPECT_TRUE(answer.value->is_null());
    ASSERT_EQ(positioned.size(), 1u);
    EXPECT_EQ(positioned[0].first, &window);
    EXPECT_EQ(positioned[0].second, y);
  }
}

TEST_F(Dispatcher, SetTrafficLightYWithBadArgumentsMovesNothing) {
  const std::string prefix = "invalid args `y` for command `set_traffic_light_y`: ";
  // A key that is present but null is a wrong type, not a missing key. Arguments that are no
  // object at all, such as 7, are reported as if the key were missing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"y":"20"})", prefix + "invalid type: string \"20\", expected f64"},
      {R"({})", prefix + "command set_traffic_light_y missing required key y"},
      {R"({"y":null})", prefix + "invalid type: null, expected f64"},
      {R"(7)", prefix + "command set_traffic_light_y missing required key y"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args);
    ASSERT_TRUE(dispatch("set_traffic_light_y", args));
    ASSERT_EQ(answer.answers, 1);
    ASSERT_FALSE(answer.value.ok());
    EXPECT_EQ(answer.value.error().message, error);
  }
  // The arguments hold a good y, so the error can come only from the bytes flag, which is looked
  // at before the value.
  ASSERT_TRUE(dispatch("set_traffic_light_y", R"({"y":20})", /*bytes=*/true));
  EXPECT_EQ(answer.value.error().message,
            prefix +
                "command set_traffic_light_y expected a value for key y but the IPC call used a "
                "bytes payload");
  EXPECT_TRUE(positioned.empty());
}

TEST_F(Dispatcher, TheWindowIsTakenBeforeTheArguments) {
  // Both the window and y are missing here. The error names the window, which shows that it is
  // looked for first.
  ASSERT_TRUE(dispatch("set_traffic_light_y", "{}", false, /*with_window=*/false));
  EXPECT_EQ(answer.value.error().message,
            "invalid args `window` for command `set_traffic_light_y`: command "
            "set_traffic_light_y missing required key window");
}

TEST_F(Dispatcher, StartAuthSessionTakesAStringUrl) {
  ASSERT_TRUE(dispatch("start_auth_session", R"({"url":5})"));
  EXPECT_EQ(answer.value.error().message,
            "invalid args `url` for command `start_auth_session`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_TRUE(auth_started.empty());

  ASSERT_TRUE(dispatch("start_auth_session", R"({"url":"https://project.supabase.test/x"})"));
  ASSERT_TRUE(answer.value.ok());
  EXPECT_TRUE(answer.value->is_null());
  ASSERT_EQ(auth_started.size(), 1u);
  EXPECT_EQ(auth_started[0].second, "https://project.supabase.test/x");

  // From here the operation itself refuses. Its message must reach the caller word for word,
  // without the "invalid args" prefix that argument errors carry.
  auth_result = corvane::make_error("An authentication session is already in progress");
  ASSERT_TRUE(dispatch("start_auth_session", R"({"url":"https://project.supabase.test/x"})"));
  EXPECT_EQ(answer.value.error().message, "An authentication session is already in progress");
}

TEST_F(Dispatcher, GetDeviceBatteryIgnoresItsArgumentsAndPassesTheAnswerOn) {
  // The bytes flag that fails set_traffic_light_y does no harm here, since this command reads no
  // arguments. The dump can be compared as text because nlohmann::json keeps object keys sorted.
  ASSERT_TRUE(dispatch("get_device_battery", R"({"anything":[1,2]})", /*bytes=*/true));
  ASSERT_TRUE(answer.value.ok());
  EXPECT_EQ(answer.value->dump(), R"({"batteryLevel":0.85,"isCharging":false})");
  battery = corvane::make_error("This Mac has no readable battery");
  ASSERT_TRUE(dispatch("get_device_battery", "null"));
  EXPECT_EQ(answer.value.error().message, "This Mac has no readable battery");
  EXPECT_EQ(answer.answers, 1);
  EXPECT_EQ(battery_runs, 2);  // nothing cached
}

// The handler returns while the battery is read; the call is answered when the reading
// ends, once.
TEST_F(Dispatcher, GetDeviceBatteryIsAnsweredWhenTheReadingEnds) {
  battery_later = true;
  ASSERT_TRUE(dispatch("get_device_battery", "{}"));
  EXPECT_EQ(answer.answers, 0);
  ASSERT_EQ(battery_answers.size(), 1u);
  battery_answers[0](nlohmann::json::parse(R"({"batteryLevel":0.5,"isCharging":true})"));
  ASSERT_EQ(answer.answers, 1);
  ASSERT_TRUE(answer.value.ok());
  EXPECT_EQ(answer.value->dump(), R"({"batteryLevel":0.5,"isCharging":true})");
  // Calls the same callback again, with an error this time. The count must stay at one and the
  // first reading must remain the answer.
  battery_answers[0](corvane::make_error("Could not read battery status"));
  EXPECT_EQ(answer.answers, 1);
  EXPECT_TRUE(answer.value.ok());
}

TEST_F(Dispatcher, OneTableHoldsTheWindowCommandsAndTheProgramsThree) {
  std::vector<std::string> names;
  for (const auto& [name, handler] : make_command_dispatcher(operations)) {
    EXPECT_TRUE(handler) << name;
    names.push_back(name);
  }
  // Compared in the order the table is walked, so the names must come out sorted. A new command
  // needs its name added at its place in that order.
  EXPECT_EQ(names, (std::vector<std::string>{"get_device_battery", "plugin:window|start_dragging",
                                             "plugin:window|start_resize_dragging",
                                             "set_traffic_light_y", "start_auth_session"}));
}

TEST_F(Dispatcher, OtherNamesAreNotHandled) {
  // Names are matched exactly: a capital letter or a trailing space makes another name. The
  // arguments hold a valid y, so a name matched too loosely would show up in positioned.
  for (const char* name : {"Set_Traffic_Light_Y", "get_device_battery ", "unknown",
                           "plugin:window|Start_Dragging", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dispatch(name, R"({"y":1})"));
    EXPECT_FALSE(answer.handled);
  }
  EXPECT_TRUE(positioned.empty());
}

TEST(ProgramOperations, ABatteryToolThatCannotStartGivesTheBatteryErrorText) {
  // Uses the real operations with a path where no program exists, so starting the tool fails. The
  // failure must still arrive as an answer, with the system's reason after the fixed text.
  CommandOperations operations = program_operations("/nonexistent/pmset");
  corvane::testing::FakeMainLoop loop;
  auto answer = corvane::testing::answer_on_main<corvane::Result<nlohmann::json>>(
      loop, [&](std::function<void(corvane::Result<nlohmann::json>)> done) {
        operations.device_battery(std::move(done));
      });
  ASSERT_TRUE(answer) << "no answer came";
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message, "Could not read battery status: No such file or directory");
}

}  // namespace
}  // namespace corvane::main::testing

namespace corvane::main {
namespace {

TEST(BundlePaths, TheReportToolSitsInTheBundlesResources) {
  // The result swaps the last two parts of the executable's path, the MacOS folder and the file
  // name, for Resources and the name asked for.
  EXPECT_EQ(bundle_resource_path("/opt/Corvane.app/Contents/MacOS/corvane-desktop", "pmset"),
            "/opt/Corvane.app/Contents/Resources/pmset");
}

}  // namespace
}  // namespace corvane::main
