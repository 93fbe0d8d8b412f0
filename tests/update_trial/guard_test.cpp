// The guard over real processes and a real bundle folder: the new version (a script here)
// ends early, dies of a signal, never shows a page, or says that it runs; the guard keeps
// it or puts the previous bundle back and starts the previous version with the same
// arguments.
#include "corvane/update_trial/guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "bundle_test_support.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/update_trial/failed_versions.h"
#include "corvane/update_trial/trial_record.h"

namespace corvane::update_trial {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Dereferences without a check, so the text must be a valid version.
Version v(const char* text) {
  return *Version::parse(text);
}

// A path as one word of a shell command.
std::string quoted(const fs::path& path) {
  // Single quotes keep the shell from expanding anything. A quote inside closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that cannot be opened reads as empty text, which lets wait_for_content poll for one that
// does not exist yet.
std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (up to a generous limit: a busy machine is slow, never wrong) for a file to have
// content.
std::string wait_for_content(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read(file);
    // The scripts write with echo, which ends in a newline, so text without one may be half
    // written and is read again. Running out of time gives an empty string.
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// Sets up a trial in the middle: 7.0.3 in place, 7.0.2 kept beside it, and a record at the trying
// stage. Tests replace the program in bundle_ to choose how the new version behaves, then call
// run_guard with settings_.
class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    // What an installation leaves: the new bundle in place, the previous one kept.
    write_bundle(bundle_, "7.0.3");
    write_bundle(bundle::kept_bundle_path(bundle_), "7.0.2");
    set_program(bundle::kept_bundle_path(bundle_),
                "echo \"7.0.2 $*\" > " + quoted(started_previous_));
    // Taken after set_program, so that the comparison after a restore covers the script too.
    previous_ = snapshot(bundle::kept_bundle_path(bundle_));
    ASSERT_TRUE(save_trial_record(
        record_file_, TrialRecord{bundle_, v("7.0.2"), v("7.0.3"), TrialStage::trying, {}}));
    settings_.state_folder = state_;
    settings_.limit = 20s;
    settings_.executable = bundle_ / "Contents" / "MacOS" / "corvane";
    settings_.arguments = {"corvane-desktop", "corvane://open/x"};
    settings_.look_interval = 20ms;
    settings_.stop_grace = 500ms;
  }

  static void set_program(const fs::path& bundle, const std::string& body) {
    // Truncating keeps the mode of the existing file; one newly made by ofstream would not be
    // executable. The temporary stream closes at the end of the statement, before anything runs
    // the script.
    std::ofstream(bundle / "Contents" / "MacOS" / "corvane", std::ios::trunc) << "#!/bin/sh\n"
                                                                              << body << "\n";
  }

  void expect_previous_restored_and_started() {
    EXPECT_EQ(snapshot(bundle_), previous_);
    EXPECT_FALSE(bundle::has_kept_bundle(bundle_));
    // The restored program runs as a process of its own and may write its line after run_guard has
    // returned, hence the wait.
    EXPECT_EQ(wait_for_content(started_previous_), "7.0.2 corvane://open/x\n");
    EXPECT_TRUE(has_failed(load_failed_versions(failed_versions_file(state_)), v("7.0.3")));
    auto record = load_trial_record(record_file_);
    // The outer check is for a failed load, the inner one for no record at all. Both must pass
    // before the record is dereferenced below.
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->stage, TrialStage::restored);
    EXPECT_EQ((*record)->to, v("7.0.3"));
  }

  // Must stay the first member: the paths below are initialized from it in the order of
  // declaration.
  Sandbox sandbox_;
  fs::path bundle_ = sandbox_.path() / "Applications" / "Corvane.app";
  fs::path state_ = sandbox_.path() / "state";
  fs::path record_file_ = trial_record_file(state_);
  fs::path started_previous_ = sandbox_.path() / "started-previous";
  TreeSnapshot previous_;
  GuardSettings settings_;
};

struct CannotRun {
  const char* name;
  const char* program;
  std::chrono::milliseconds limit;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing case, not
// the bytes of the struct.
void PrintTo(const CannotRun& c, std::ostream* out) {
  *out << c.name;
}

class GuardOfAVersionThatCannotRun : public Guard,
                                     public ::testing::WithParamInterface<CannotRun> {};

TEST_P(GuardOfAVersionThatCannotRun, PutsThePreviousOneBackAndStartsIt) {
  // Only the new version's program changes; the kept one still writes the file that shows it was
  // started.
  set_program(bundle_, GetParam().program);
  settings_.limit = GetParam().limit;
  EXPECT_EQ(run_guard(settings_), 0);
  expect_previous_restored_and_started();
}

// The first two programs end by themselves, well within 20 seconds. The other two would run on, so
// only their limit of 1 second ends the trial. The last also ignores TERM, so asking it to end is
// not enough.
INSTANTIATE_TEST_SUITE_P(Versions, GuardOfAVersionThatCannotRun,
                         ::testing::Values(CannotRun{"exits with status 1", "exit 1", 20s},
                                           CannotRun{"dies of a signal", "kill -SEGV $$", 20s},
                                           CannotRun{"never shows a page", "exec sleep 600", 1s},
                                           CannotRun{"ignores being asked to end",
                                                     "trap '' TERM; while :; do sleep 1; done",
                                                     1s}));

TEST_F(Guard, ANewVersionThatSaysItRunsIsKept) {
  const fs::path pid_file = sandbox_.path() / "new-version-pid";
  // exec puts sleep in the shell's place under the same process id, so the id in the file is that
  // of the program that keeps running.
  set_program(bundle_, "echo $$ > " + quoted(pid_file) + "; exec sleep 600");
  const TreeSnapshot new_version = snapshot(bundle_);
  // run_guard returns only when the trial is settled, so it runs on another thread while the test
  // plays the part of the new version. If an assertion below leaves the test early, the future's
  // destructor still waits for the guard before the fixture goes away.
  auto guard = std::async(std::launch::async, [this] { return run_guard(settings_); });
  // The id in the file shows that the new version has started. The guard's mark must be in the
  // record by then, as the record is read right after this.
  const std::string pid_text = wait_for_content(pid_file);
  ASSERT_FALSE(pid_text.empty());
  auto record = **load_trial_record(record_file_);
  ASSERT_TRUE(record.guard) << "the guard put its mark in the record";
  EXPECT_TRUE(is_running(*record.guard));
  // Changes the stage in the loaded record, so the guard's mark is saved back with it.
  record.stage = TrialStage::healthy;
  ASSERT_TRUE(save_trial_record(record_file_, record));
  EXPECT_EQ(guard.get(), 0);

  EXPECT_EQ(snapshot(bundle_), new_version);
  EXPECT_FALSE(bundle::has_kept_bundle(bundle_));
  // The load succeeds and finds no record: keeping the new version ends the trial, whereas a
  // restore leaves its record behind.
  EXPECT_EQ(*load_trial_record(record_file_), std::nullopt);
  EXPECT_TRUE(load_failed_versions(failed_versions_file(state_)).empty());
  // The new version still runs; the guard has ended.
  const pid_t pid = std::stoi(pid_text);
  // Signalling succeeds only while the process id exists. It also ends the sleep, which would
  // otherwise outlast the test by minutes.
  EXPECT_EQ(::kill(pid, SIGKILL), 0);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(Guard, WithNothingOnTrialItOnlyStartsTheProgram) {
  // The kept bundle stays on disk, so the missing record alone must tell the guard that nothing is
  // on trial.
  ASSERT_TRUE(remove_trial_record(record_file_));
  const fs::path started = sandbox_.path() / "started";
  set_program(bundle_, "echo \"started $*\" > " + quoted(started));
  EXPECT_EQ(run_guard(settings_), 0);
  EXPECT_EQ(wait_for_content(started), "started corvane://open/x\n");
  EXPECT_TRUE(bundle::has_kept_bundle(bundle_)) << "nothing is restored";
}

TEST(GuardArguments, AreTheStateFolderTheLimitAndTheProgramsCommand) {
  const auto command = guard_command("/b/.C.app.kept/Contents/Resources/corvane-update-guard",
                                     "/home/u/.local/state/id", 60s);
  std::vector<std::string> argv = command;
  // guard_command ends with the limit; the executable and its arguments, starting with the
  // program's name, are added after it. The "--" must come through as an ordinary argument.
  argv.insert(argv.end(), {"/b/C.app/Contents/MacOS/next", "corvane-desktop", "--", "x"});
  auto settings = parse_guard_arguments(argv);
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->state_folder, "/home/u/.local/state/id");
  EXPECT_EQ(settings->limit, 60s);
  EXPECT_EQ(settings->executable, "/b/C.app/Contents/MacOS/next");
  EXPECT_EQ(settings->arguments, (std::vector<std::string>{"corvane-desktop", "--", "x"}));

  // In order: no program name after the executable, a limit in words, a limit of zero, a limit
  // with a unit, a relative state folder, a relative executable and a negative limit.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"guard", "/s", "60", "/e"},
           {"guard", "/s", "sixty", "/e", "a"},
           {"guard", "/s", "0", "/e", "a"},
           {"guard", "/s", "60s", "/e", "a"},
           {"guard", "s", "60", "/e", "a"},
           {"guard", "/s", "60", "e", "a"},
           {"guard", "/s", "-60", "/e", "a"},
       }) {
    EXPECT_FALSE(parse_guard_arguments(bad)) << ::testing::PrintToString(bad);
  }
}

// Too large a limit is cut down, not refused as zero or a negative one is. The cut has to come
// before the change to milliseconds: 9223372036854775807 seconds times 1000 does not fit in 64
// bits.
TEST(GuardArguments, ALimitBeyondTheLongestIsTheLongest) {
  const struct {
    const char* seconds;
    std::chrono::milliseconds limit;
  } cases[] = {
      {"1", 1s},
      {"31622400", kLongestLimit},
      {"31622401", kLongestLimit},
      {"9223372036854775", kLongestLimit},  // as milliseconds, beyond a long long
      {"9223372036854775807", kLongestLimit},
      {"18446744073709551616", kLongestLimit},  // beyond any integer type
  };
  for (const auto& c : cases) {
    auto settings = parse_guard_arguments({"guard", "/s", c.seconds, "/e", "a"});
    ASSERT_TRUE(settings) << c.seconds << ": " << settings.error().message;
    EXPECT_EQ(settings->limit, c.limit) << c.seconds;
  }
}

}  // namespace
}  // namespace corvane::update_trial
