#include "corvane/main/install_native_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/main/update_trial.h"
#include "corvane/main_thread.h"
#include "fakes.h"

namespace corvane::main::testing {
namespace {

// Steps that fail at a chosen step, recording which ran. `needs_rights` is what the
// bundle's folder says; `told_before` whether the found version was told at a start before.
class ScriptedSteps final : public UpdateSteps {
 public:
  ScriptedSteps(std::string fail_at, Published newer, bool needs_rights = false,
                bool told_before = false)
      : fail_at_(std::move(fail_at)),
        newer_(newer),
        needs_rights_(needs_rights),
        told_before_(told_before) {}
  corvane::Status create() override { return step("create"); }
  corvane::Result<Published> check() override {
    if (auto status = step("check"); !status) return status.error();
    return newer_;
  }
  std::string found_version() const override { return "7.0.3"; }
  bool needs_administrator_rights() const override { return needs_rights_; }
  bool note_ready_notice() override {
    ran.push_back("notice");
    return !std::exchange(told_before_, true);
  }
  corvane::Status download() override { return step("download"); }
  corvane::Status install() override { return step("install"); }
  std::vector<std::string> ran;

 private:
  corvane::Status step(const std::string& name) {
    ran.push_back(name);
    if (name == fail_at_) return corvane::make_error(name + " failed");
    return {};
  }
  std::string fail_at_;
  Published newer_;
  bool needs_rights_;
  bool told_before_;
};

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
  // Where the user may replace the bundle, a launch run goes the same way as the user's.
  for (const bool user : {false, true}) {
    for (const Case& c : cases) {
      ScriptedSteps steps(c.fail_at, c.newer);
      const UpdateResult result = run_update_steps(steps, user);
      EXPECT_EQ(result.outcome, c.outcome) << c.fail_at << " user=" << user;
      EXPECT_EQ(result.error, c.error) << c.fail_at << " user=" << user;
      EXPECT_EQ(steps.ran, c.ran) << c.fail_at << " user=" << user;
    }
  }
}

// Where installing needs an administrator's password, the launch run stops before the
// download and says whether the user knows of that version already; the user's run
// installs, asking for the password.
TEST(RunUpdateSteps, ALaunchRunNeverDownloadsWhatNeedsAdministratorRights) {
  struct Case {
    std::string name;
    Published published;
    bool user;
    bool told_before;
    UpdateOutcome outcome;
    bool result_told_before;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"first notice",
       Published::newer,
       false,
       false,
       UpdateOutcome::ready_to_install,
       false,
       {"create", "check", "notice"}},
      {"told at an earlier start",
       Published::newer,
       false,
       true,
       UpdateOutcome::ready_to_install,
       true,
       {"create", "check", "notice"}},
      {"asked by the user",
       Published::newer,
       true,
       false,
       UpdateOutcome::installed,
       false,
       {"create", "check", "download", "install"}},
      {"nothing newer",
       Published::nothing_newer,
       false,
       false,
       UpdateOutcome::up_to_date,
       false,
       {"create", "check"}},
      {"could not start here",
       Published::failed_here,
       false,
       false,
       UpdateOutcome::failed_here,
       false,
       {"create", "check"}},
  };
  for (const Case& c : cases) {
    ScriptedSteps steps("", c.published, /*needs_rights=*/true, c.told_before);
    const UpdateResult result = run_update_steps(steps, c.user);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.told_before, c.result_told_before) << c.name;
    EXPECT_EQ(steps.ran, c.ran) << c.name;
    if (c.outcome == UpdateOutcome::ready_to_install) {
      EXPECT_EQ(result.version, "7.0.3") << c.name;
    }
  }
}

struct Reported {
  std::vector<MessageDialog> dialogs;
  std::vector<std::string> lines;
  int restarts = 0;
  std::vector<std::string> launcher;
  std::vector<Notification> notices;
  int user_runs = 0;
  UpdateReporter reporter() {
    return {[this](MessageDialog d) { dialogs.push_back(std::move(d)); },
            [this](std::string_view line) { lines.emplace_back(line); },
            [this](std::vector<std::string> through) {
              ++restarts;
              launcher = std::move(through);
            },
            [this](Notification notice) { notices.push_back(std::move(notice)); },
            [this] { ++user_runs; }};
  }
  bool nothing() const {
    return dialogs.empty() && lines.empty() && restarts == 0 && notices.empty() && user_runs == 0;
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

TEST(ReportUpdate, AVersionReadyToInstallIsToldOnceWithTheMenusCheckForUpdates) {
  {
    Reported r;  // at launch, the first time: the notice, and nothing else
    report_update({UpdateOutcome::ready_to_install, {}, "7.0.3", {}, false}, false, "7.0.2",
                  r.reporter());
    ASSERT_EQ(r.notices.size(), 1u);
    const Notification& notice = r.notices[0];
    EXPECT_EQ(notice.title, "Corvane 7.0.3 is ready to install");
    EXPECT_EQ(notice.body, "Installing it needs an administrator's password.");
    ASSERT_TRUE(notice.button.has_value());
    EXPECT_EQ(notice.button->text, "Check for Updates\u2026");
    EXPECT_EQ(notice.button->menu_item_id, "check_updates");
    EXPECT_FALSE(notice.id.empty());
    EXPECT_TRUE(r.dialogs.empty() && r.lines.empty());
    EXPECT_EQ(r.restarts + r.user_runs, 0);
  }
  {
    Reported r;  // the same version at a later start: nothing at all
    report_update({UpdateOutcome::ready_to_install, {}, "7.0.3", {}, true}, false, "7.0.2",
                  r.reporter());
    EXPECT_TRUE(r.nothing());
  }
  for (const bool told_before : {false, true}) {
    Reported r;  // the user chose "Check for Updates…" during the launch run: their own run
    report_update({UpdateOutcome::ready_to_install, {}, "7.0.3", {}, told_before}, true, "7.0.2",
                  r.reporter());
    EXPECT_EQ(r.user_runs, 1);
    EXPECT_TRUE(r.notices.empty() && r.dialogs.empty() && r.lines.empty());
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
  void show(MessageDialog dialog, std::function<void(bool)>) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(dialog));
    changed_.notify_all();
  }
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
  app.dialog_service = &dialogs;
  auto version = corvane::Version::parse("7.0.2");
  ASSERT_TRUE(version.ok());
  app.context_.version = *version;

  start_update_run(app, std::make_unique<ScriptedSteps>("", Published::nothing_newer), true);
  const auto shown = dialogs.wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Corvane 7.0.2 is already the latest native version.");

  start_update_run(app, std::make_unique<ScriptedSteps>("check", Published::newer), true);
  const auto both = dialogs.wait_for(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].message, "Corvane could not check for a native update.\n\ncheck failed");
}

// Tasks posted to the main thread, which is the thread of the test that first asks for
// them. The process's one poster: it outlives every test, as the program's does.
class PostedTasks {
 public:
  static PostedTasks& installed() {
    static PostedTasks* const tasks = [] {
      auto* made = new PostedTasks;
      corvane::main_thread::install([made](corvane::main_thread::Task task) -> Status {
        std::lock_guard lock(made->mutex_);
        made->tasks_.push_back(std::move(task));
        made->changed_.notify_all();
        return {};
      });
      return made;
    }();
    return *tasks;
  }
  // Waits for the next posted task and runs it here.
  bool run_next() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !tasks_.empty(); }))
      return false;
    auto task = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
    lock.unlock();
    task();
    return true;
  }

 private:
  PostedTasks() = default;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<corvane::main_thread::Task> tasks_;
};

TEST(StartUpdateRun, TheLaunchRunSendsTheNoticeOnTheMainThreadAndNoDialog) {
  PostedTasks& main_thread = PostedTasks::installed();
  FakeApp app;
  AwaitedDialogs dialogs;
  app.dialog_service = &dialogs;
  start_update_run(app, std::make_unique<ScriptedSteps>("", Published::newer, true), false);
  ASSERT_TRUE(main_thread.run_next());
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].title, "Corvane 7.0.3 is ready to install");
  EXPECT_TRUE(dialogs.wait_for(0).empty());
}

// The trial's "started fine" follows from the first page alone: no update run is needed
// for it, and what follows it runs on the main thread.
TEST(SettleTrialAfterFirstPage, ThenStartsWhatFollowsOnTheMainThread) {
  PostedTasks& main_thread = PostedTasks::installed();
  FakeApp app;
  bool followed = false;
  settle_trial_after_first_page(app, [&followed] { followed = true; });
  ASSERT_TRUE(main_thread.run_next());
  EXPECT_TRUE(followed);
}

}  // namespace
}  // namespace corvane::main::testing
