/*
 * Checks the native update run from its single steps up to a whole run on a worker thread. The
 * first tests call the step sequence, the reporting and the run slot directly, with scripted steps
 * and a recorder in place of the user interface. The later ones start runs against a fake
 * application and wait on a condition variable for the dialogs. Those runs share the slot returned
 * by update_run_slot(), so a test that takes it must give it back before it starts a run that
 * should go ahead.
 */
#include "corvane/main/install_native_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fakes.h"

namespace corvane::main::testing {
namespace {

// Steps that fail at a chosen step, recording which ran.
class ScriptedSteps final : public UpdateSteps {
 public:
  // fail_at names the one step that fails; newer is what check() answers when it is not that step.
  ScriptedSteps(std::string fail_at, Published newer)
      : fail_at_(std::move(fail_at)), newer_(newer) {}
  corvane::Status create() override { return step("create"); }
  corvane::Result<Published> check() override {
    if (auto status = step("check"); !status) return status.error();
    return newer_;
  }
  // Not recorded in ran, so asking for the version does not disturb the expected order of steps.
  std::string found_version() const override { return "7.0.3"; }
  corvane::Status download() override { return step("download"); }
  corvane::Status install() override { return step("install"); }
  std::vector<std::string> ran;

 private:
  // Records the name before deciding, so the failing step is the last entry: failing at "download"
  // gives create, check, download. The error text is built from the name, which lets the table
  // expect "download failed".
  corvane::Status step(const std::string& name) {
    ran.push_back(name);
    if (name == fail_at_) return corvane::make_error(name + " failed");
    return {};
  }
  std::string fail_at_;
  Published newer_;
};

// Each row pairs the step that fails, or what the check found, with the outcome, the error text
// and the exact steps that ran. Comparing the whole list catches a step that runs too often or
// after a failure, not just a missing one.
TEST(RunUpdateSteps, GoesInOrderAndStopsAtTheFirstFailure) {
  constexpr Published kNewer = Published::newer;
  struct Case {
    std::string fail_at;
    Published newer;
    UpdateOutcome outcome;
    std::string error;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"", kNewer, UpdateOutcome::installed, "", {"create", "check", "download", "install"}},
      {"", Published::nothing_newer, UpdateOutcome::up_to_date, "", {"create", "check"}},
      // A version that could not start here is neither downloaded nor installed again.
      {"", Published::failed_here, UpdateOutcome::failed_here, "", {"create", "check"}},
      {"create", kNewer, UpdateOutcome::failed, "create failed", {"create"}},
      {"check", kNewer, UpdateOutcome::failed, "check failed", {"create", "check"}},
      {"download",
       kNewer,
       UpdateOutcome::failed,
       "download failed",
       {"create", "check", "download"}},
      {"install",
       kNewer,
       UpdateOutcome::failed,
       "install failed",
       {"create", "check", "download", "install"}},
  };
  for (const Case& c : cases) {
    // Fresh steps for each row, since ran only grows.
    ScriptedSteps steps(c.fail_at, c.newer);
    const UpdateResult result = run_update_steps(steps);
    EXPECT_EQ(result.outcome, c.outcome) << c.fail_at;
    EXPECT_EQ(result.error, c.error) << c.fail_at;
    EXPECT_EQ(steps.ran, c.ran) << c.fail_at;
  }
}

// Collects what report_update() does through its three outlets: dialogs, log lines and restarts.
struct Reported {
  std::vector<MessageDialog> dialogs;
  std::vector<std::string> lines;
  int restarts = 0;
  std::vector<std::string> launcher;
  // The callbacks hold a pointer to this object, so it must stay in place and alive while the
  // reporter is used.
  UpdateReporter reporter() {
    return {[this](MessageDialog d) { dialogs.push_back(std::move(d)); },
            [this](std::string_view line) { lines.emplace_back(line); },
            [this](std::vector<std::string> through) {
              ++restarts;
              launcher = std::move(through);
            }};
  }
};

// The result's fields are the outcome, the error, the found version and the restart launcher; the
// flag after it says whether the user asked. The same outcome is reported with both flag values
// where the difference matters, and each block uses a new recorder so that earlier reports cannot
// hide a wrong one.
TEST(ReportUpdate, EachOutcomeInEachMode) {
  const std::string error = "Download request failed with status: 404 Not Found";
  {
    Reported r;
    // A version with pre-release and build parts must reach the message whole, not cut to 7.0.2.
    report_update({UpdateOutcome::up_to_date, {}, {}, {}}, true, "7.0.2-beta.1+build.5",
                  r.reporter());
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].title, "Corvane is up to date");
    EXPECT_EQ(r.dialogs[0].message,
              "Corvane 7.0.2-beta.1+build.5 is already the latest native version.");
    EXPECT_EQ(r.dialogs[0].kind, MessageKind::info);
    EXPECT_TRUE(r.lines.empty());
  }
  {
    Reported r;
    // When the user asked, the error follows a blank line in the dialog and the log stays empty.
    report_update({UpdateOutcome::failed, error, {}, {}}, true, "7.0.2", r.reporter());
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].title, "Update check failed");
    EXPECT_EQ(r.dialogs[0].message, "Corvane could not check for a native update.\n\n" + error);
    EXPECT_EQ(r.dialogs[0].kind, MessageKind::error);
    EXPECT_TRUE(r.lines.empty());
  }
  {
    Reported r;
    // The same failure without a user goes the other way: one log line and no dialog.
    report_update({UpdateOutcome::failed, error, {}, {}}, false, "7.0.2", r.reporter());
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_EQ(r.lines, std::vector<std::string>{"native update check failed: " + error});
  }
  {
    Reported r;  // up to date at launch: nothing at all
    report_update({UpdateOutcome::up_to_date, {}, {}, {}}, false, "7.0.2", r.reporter());
    EXPECT_TRUE(r.dialogs.empty() && r.lines.empty());
    EXPECT_EQ(r.restarts, 0);
  }
  for (const bool user : {false, true}) {
    Reported r;  // installed: the restart through the guard, and nothing shown or written
    report_update({UpdateOutcome::installed, {}, {}, {"/guard", "/state", "60"}}, user, "7.0.2",
                  r.reporter());
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(r.launcher, (std::vector<std::string>{"/guard", "/state", "60"}));
    EXPECT_TRUE(r.dialogs.empty() && r.lines.empty());
  }
  {
    Reported r;  // the only newer version could not start here: said when asked...
    // Two versions are in play: 7.0.3 is the one found and 7.0.2 the one running, and the message
    // must not swap them.
    report_update({UpdateOutcome::failed_here, {}, "7.0.3", {}}, true, "7.0.2", r.reporter());
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].title, "Update not installed");
    EXPECT_EQ(r.dialogs[0].message,
              "Corvane 7.0.3 could not start on this computer before, so Corvane 7.0.2 was "
              "restored; it is not installed again. A newer version will be.");
    EXPECT_EQ(r.dialogs[0].kind, MessageKind::info);
  }
  {
    Reported r;  // ...and nothing at launch
    report_update({UpdateOutcome::failed_here, {}, "7.0.3", {}}, false, "7.0.2", r.reporter());
    EXPECT_TRUE(r.dialogs.empty() && r.lines.empty());
    EXPECT_EQ(r.restarts, 0);
  }
}

// begin() returns true only to the caller that may run. A refused user start leaves a mark, and
// end() frees the slot and returns whether the user is to be told.
TEST(UpdateRunSlot, RunsNeverOverlapAndAUserStartJoinsTheLaunchRun) {
  UpdateRunSlot slot;
  EXPECT_TRUE(slot.begin(false));  // the launch run
  EXPECT_FALSE(slot.begin(true));  // "Check for Updates…" meanwhile: no second run...
  EXPECT_FALSE(slot.begin(false));
  EXPECT_TRUE(slot.end());  // ...but the launch run reports to the user
  // Shows that end() also cleared the mark: this launch run, which no user joined, ends with
  // false.
  EXPECT_TRUE(slot.begin(false));
  EXPECT_FALSE(slot.end());  // a launch run alone stays silent
  EXPECT_TRUE(slot.begin(true));
  EXPECT_FALSE(slot.begin(true));
  EXPECT_TRUE(slot.end());
}

// Dialogs shown from the runtime's worker thread, awaited by the test.
class AwaitedDialogs final : public MessageDialogService {
 public:
  Status initialize(App&) override { return {}; }
  // Called on the worker thread while the test waits, so the list is changed under the lock and
  // each dialog wakes the waiter.
  void show(MessageDialog dialog, std::function<void(bool)>) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(dialog));
    changed_.notify_all();
  }
  // Waits until count dialogs have been shown in total, or 20 seconds have passed. The predicate
  // also covers dialogs that came before the wait began. After a time-out the list may be shorter,
  // so callers must assert its size before indexing. The copy is made under the lock and can be
  // read without it.
  std::vector<MessageDialog> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return shown_.size() >= count; });
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MessageDialog> shown_;
};

TEST(StartUpdateRun, RunsOnAWorkerAndShowsTheDialogWithTheRunningVersion) {
  FakeApp app;
  AwaitedDialogs dialogs;
  app.service_list.push_back(&dialogs);
  auto version = corvane::Version::parse("7.0.2");
  ASSERT_TRUE(version.ok());
  // The running version comes from the application's context, and the expected message below
  // proves that it got there.
  app.context_.version = *version;

  start_update_run(app, std::make_unique<ScriptedSteps>("", Published::nothing_newer), true);
  const auto shown = dialogs.wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Corvane 7.0.2 is already the latest native version.");

  // Relies on the first run having freed the slot before its dialog appeared; otherwise this start
  // would be refused and the wait would time out.
  start_update_run(app, std::make_unique<ScriptedSteps>("check", Published::newer), true);
  // The list is never cleared, so the second run's dialog is number 2, at index 1.
  const auto both = dialogs.wait_for(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].message, "Corvane could not check for a native update.\n\ncheck failed");
}

// Steps whose trial settling shows what it would tell the user.
class SettlingSteps final : public UpdateSteps {
 public:
  // Makes settling visible as a dialog titled "settled", which no other outcome here produces.
  void settle_trial(const std::function<void(MessageDialog)>& show) override {
    show({"settled", "", MessageKind::info});
  }
  corvane::Status create() override { return {}; }
  corvane::Result<Published> check() override { return Published::nothing_newer; }
  corvane::Status download() override { return {}; }
  corvane::Status install() override { return {}; }
};

// The launch run settles an update's trial even when a run the user started is under
// way (then that run is the only check); a run the user starts never settles.
TEST(StartUpdateRun, TheLaunchRunSettlesTheTrialEvenBesideAnotherRun) {
  FakeApp app;
  AwaitedDialogs dialogs;
  app.service_list.push_back(&dialogs);
  // Takes the slot by hand with no worker behind it, so any dialog that follows comes from the
  // launch run alone.
  ASSERT_TRUE(update_run_slot().begin(true));  // the user's run, under way
  start_update_run(app, std::make_unique<SettlingSteps>(), false);
  const auto shown = dialogs.wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "settled");
  // Gives the slot back as well as checking it; without this the next start would find a run under
  // way.
  EXPECT_TRUE(update_run_slot().end()) << "the user's run still reports to the user";

  start_update_run(app, std::make_unique<SettlingSteps>(), true);
  const auto after = dialogs.wait_for(2);
  ASSERT_EQ(after.size(), 2u);
  // Had the user's run settled too, a second "settled" would stand at this index, before the
  // check's own dialog.
  EXPECT_EQ(after[1].title, "Corvane is up to date");
}

// The application has no services at all. EXPECT_EXIT runs the statement in a child process and
// matches the text against its error output, so the exit with code 1 does not end the test
// program.
TEST(StartUpdateRunDeath, AMissingDialogServiceIsFatal) {
  FakeApp app;
  EXPECT_EXIT(
      start_update_run(app, std::make_unique<ScriptedSteps>("", Published::nothing_newer), true),
      ::testing::ExitedWithCode(1), "message-dialog service");
}

}  // namespace
}  // namespace corvane::main::testing
