#include "corvane/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/main_thread.h"
#include "corvane/unique_fd.h"
#include "fake_main_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSh = "/bin/sh";

ChildOptions capture_both() {
  ChildOptions options;
  options.standard_output = ChildOutput::capture;
  options.standard_error = ChildOutput::capture;
  return options;
}

// How a run ended, in words that a failing test prints plainly.
std::string ending(const Result<ChildOutcome>& run) {
  // A run that never started has no outcome, so this must return before *run is read. The prefix
  // keeps such errors apart from the messages about a child that did run.
  if (!run) return "error: " + run.error().message;
  // The word "child" passed here opens the messages the table expects, as in "child exited with
  // status 4".
  const Status status = require_success(*run, "child");
  return status ? "succeeded" : status.error().message;
}

// For a row whose run is an error, the two expected outputs are not compared and stay empty.
struct RunCase {
  const char* name;
  std::vector<std::string> argv;
  ChildOptions options;
  std::string expected_ending;
  std::string expected_output;
  std::string expected_error_output;
};

TEST(RunChild, HowItEndsAndWhatItWrote) {
  // Left at its defaults, which the "both discarded" row expects to capture neither stream.
  ChildOptions discard_both;
  ChildOptions only_error = capture_both();
  // The matching row has to show where the discarded stream points. Its script copies standard
  // output to descriptor 3, sends standard output to the captured error stream, and lets readlink
  // print the target of 3 there.
  only_error.standard_output = ChildOutput::discard;
  const RunCase cases[] = {
      {"both streams captured",
       {kSh, "-c", "printf out; printf err >&2"},
       capture_both(),
       "succeeded",
       "out",
       "err"},
      {"discarded output goes to /dev/null",
       {kSh, "-c", "printf lost; readlink /proc/self/fd/3 3>&1 >&2"},
       only_error,
       "succeeded",
       "",
       "/dev/null\n"},
      {"both discarded",
       {kSh, "-c", "echo lost; echo lost >&2"},
       discard_both,
       "succeeded",
       "",
       ""},
      {"standard input is /dev/null and at its end",
       {kSh, "-c", "readlink /proc/self/fd/0; cat; echo end"},
       capture_both(),
       "succeeded",
       "/dev/null\nend\n",
       ""},
      {"non-zero status",
       {kSh, "-c", "printf partial; exit 4"},
       capture_both(),
       "child exited with status 4",
       "partial",
       ""},
      {"ended by a signal",
       {kSh, "-c", "kill -9 $$"},
       capture_both(),
       "child was ended by signal 9",
       "",
       ""},
      {"missing program",
       {"/nonexistent/xdg-open", "https://corvane.test/"},
       capture_both(),
       "error: No such file or directory",
       "",
       ""},
      {"not executable", {"/etc/passwd"}, capture_both(), "error: Permission denied", "", ""},
      {"relative argv[0]",
       {"true"},
       capture_both(),
       "error: The program true is not named by an absolute path",
       "",
       ""},
      {"bare name that PATH would find",
       {"sh", "-c", "exit 0"},
       capture_both(),
       "error: The program sh is not named by an absolute path",
       "",
       ""},
      {"no program", {}, capture_both(), "error: No program to run", "", ""},
      {"empty program", {""}, capture_both(), "error: No program to run", "", ""},
  };
  for (const RunCase& c : cases) {
    // A non-zero status or a signal is still an outcome, so "partial" can be checked beside status
    // 4. Only a program that could not be started gives an error.
    auto run = run_child(c.argv, c.options);
    EXPECT_EQ(ending(run), c.expected_ending) << c.name;
    // Moves on rather than stopping the test, so that the later rows still run.
    if (!run) continue;
    EXPECT_FALSE(run->timed_out) << c.name;
    EXPECT_EQ(run->standard_output.bytes, c.expected_output) << c.name;
    EXPECT_EQ(run->standard_error.bytes, c.expected_error_output) << c.name;
    EXPECT_FALSE(run->standard_output.truncated) << c.name;
  }
}

TEST(RunChild, PassesArgumentsVerbatimWithoutAShell) {
  // A shell would expand, split or run parts of this text. The last newline belongs to the
  // argument, since the format "%s" adds none of its own.
  const std::string argument = "https://x.test/?a=1&b=$(touch pwned);`id`|'\" *\n";
  ChildOptions options = capture_both();
  auto run = run_child({"/usr/bin/printf", "%s", argument}, options);
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_EQ(run->standard_output.bytes, argument);
}

// The child keeps only standard input, output and error, also of descriptors that this
// process opened without close-on-exec.
TEST(RunChild, InheritsNoOtherDescriptor) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaky, 0);
  // $$ is the shell's own pid, so the listing shows what the shell was given.
  auto run = run_child({kSh, "-c", "ls /proc/$$/fd"}, capture_both());
  ::close(leaky);
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_EQ(run->standard_output.bytes, "0\n1\n2\n");
}

TEST(RunChild, OutputBeyondTheLimitIsReadAndDropped) {
  ChildOptions options = capture_both();
  // The limit holds for each stream by itself: both are cut at 1000 bytes below.
  options.capture_limit = 1000;
  // Far more than a pipe holds on both streams: the child must never block on them.
  auto run = run_child(
      {kSh, "-c", "head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo done >&2"},
      options);
  // The script's status is that of its last echo, which comes only after both head commands have
  // ended, so success shows that reading went on past the limit.
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_EQ(run->standard_output.bytes, std::string(1000, '\0'));
  EXPECT_TRUE(run->standard_output.truncated);
  EXPECT_EQ(run->standard_error.bytes.size(), 1000u);
  EXPECT_TRUE(run->standard_error.truncated);
}

TEST(RunChild, OutputUpToTheLimitIsKeptWhole) {
  ChildOptions options = capture_both();
  options.capture_limit = 200000;
  // Exactly as many bytes as the limit, so reaching it must not count as truncation. The amount is
  // also more than a pipe usually holds, so it has to be gathered over several reads.
  auto run = run_child({kSh, "-c", "head -c 200000 /dev/zero | tr '\\0' x"}, options);
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_EQ(run->standard_output.bytes, std::string(200000, 'x'));
  EXPECT_FALSE(run->standard_output.truncated);
}

// The child reads a copy of the caller's descriptor, close-on-exec or not; the caller's
// own stays open. A descriptor that is not open keeps the child from starting.
TEST(RunChild, StandardInputFromTheCallersDescriptor) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  {
    UniqueFd write_end(fds[1]);
    ASSERT_EQ(::write(write_end.get(), "piped", 5), 5);
  }
  ChildOptions options = capture_both();
  options.standard_input = read_end.get();
  auto run = run_child({kSh, "-c", "cat; echo"}, options);
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_EQ(run->standard_output.bytes, "piped\n");
  EXPECT_GE(::fcntl(read_end.get(), F_GETFD), 0);

  // Nothing captured, so no pipe of the runner's takes the freed number.
  ChildOptions closed;
  closed.standard_input = read_end.get();
  read_end.reset();
  EXPECT_EQ(ending(run_child({kSh, "-c", "exit 0"}, closed)), "error: Bad file descriptor");
}

bool process_is_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // No stat file means that the process has ended and been collected.
  if (!stat) return true;
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the name in parentheses, as in "123 (sleep) Z 1": the match is at 10
  // and the letter at 12. The search runs from the end because a name may itself contain ") ". If
  // the process vanishes between open and read, the line is empty and the answer is false until
  // the next call.
  const auto after_name = line.rfind(") ");
  // A zombie has ended; only its parent (now init) has not collected it yet.
  return after_name != std::string::npos && line.compare(after_name + 2, 1, "Z") == 0;
}

// Waits on the condition, up to a generous limit for a busy machine.
bool eventually(const std::function<bool()>& condition) {
  // A steady clock keeps the limit right when the system time is changed.
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // The condition is tested before the clock, so one that already holds costs no wait.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(RunChild, TimeLimitKillsTheChildAndItsChildren) {
  ChildOptions options = capture_both();
  options.time_limit = 200ms;
  // The grandchild's pid comes first on standard output; both then sleep far past the limit.
  auto run = run_child({kSh, "-c", "sleep 300 & echo $!; sleep 300"}, options);
  // Running out of time is an outcome and not an error, so the output and wait status remain
  // readable.
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_TRUE(run->timed_out);
  EXPECT_TRUE(WIFSIGNALED(run->wait_status) && WTERMSIG(run->wait_status) == SIGKILL);
  EXPECT_EQ(ending(run), "child was killed after its time limit");
  // stoi stops at the newline after the pid. The line was written before the kill and must survive
  // it.
  const pid_t grandchild = std::stoi(run->standard_output.bytes);
  ASSERT_GT(grandchild, 0);
  // The grandchild is not this process's own child, so waitpid cannot report on it and /proc is
  // polled instead.
  EXPECT_TRUE(eventually([&] { return process_is_gone(grandchild); }));
}

// A child that never stops writing still meets its time limit.
TEST(RunChild, TimeLimitStopsAnEndlessWriter) {
  ChildOptions options = capture_both();
  options.capture_limit = 4096;
  options.time_limit = 200ms;
  auto run = run_child({"/usr/bin/yes"}, options);
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_TRUE(run->timed_out);
  // The kept part is full to the limit even though the run was cut short.
  EXPECT_EQ(run->standard_output.bytes.size(), 4096u);
  EXPECT_TRUE(run->standard_output.truncated);
}

TEST(RunChild, ChildWithinItsTimeLimitEndsNormally) {
  ChildOptions options = capture_both();
  options.time_limit = 60s;
  auto run = run_child({kSh, "-c", "echo quick"}, options);
  ASSERT_EQ(ending(run), "succeeded");
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output.bytes, "quick\n");
}

// A grandchild that keeps the output pipe open does not hold the run once the child has
// ended; what the child wrote is all there.
TEST(RunChild, DoesNotWaitForAGrandchildHoldingThePipe) {
  // The sleep inherits both pipes, so neither reaches its end for 300 seconds. No time limit is
  // set here, so the run must return because the shell ended.
  auto run = run_child({kSh, "-c", "sleep 300 & echo $!; echo child done"}, capture_both());
  ASSERT_EQ(ending(run), "succeeded");
  const std::string& out = run->standard_output.bytes;
  EXPECT_NE(out.find("child done\n"), std::string::npos);
  const pid_t grandchild = std::stoi(out);
  // The check matters because kill treats 0 and negative numbers as groups of processes.
  if (grandchild > 0) ::kill(grandchild, SIGKILL);
}

TEST(RunChild, LeavesNoZombie) {
  auto run = run_child({kSh, "-c", "exit 3"}, capture_both());
  ASSERT_TRUE(run);
  // Every child of this process has been collected: nothing is left to wait for.
  errno = 0;
  // With WNOHANG a running child would give 0 and an uncollected one its pid. Only having no
  // children at all gives -1 with ECHILD.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// True when this process has no child left, ended or not. (WNOWAIT: looking reaps nothing,
// so the runner's own wait is never stolen.)
bool has_no_children() {
  siginfo_t info{};
  errno = 0;
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

using corvane::testing::FakeMainLoop;

// What start_child handed over, and how.
struct Delivery {
  Result<ChildOutcome> outcome;
  bool on_main_thread = false;
  bool after_start_child_returned = false;
};

// Calls start_child on the main thread and waits for its one delivery; nothing when none
// comes. A second delivery would fail the test.
std::optional<Delivery> start_on_main(FakeMainLoop& loop, std::vector<std::string> argv,
                                      ChildOptions options) {
  auto delivered = std::make_shared<std::promise<Delivery>>();
  auto returned = std::make_shared<bool>(false);  // read and written on the main thread only
  loop.run([&] {
    start_child(std::move(argv), options, [delivered, returned](Result<ChildOutcome> outcome) {
      delivered->set_value(Delivery{std::move(outcome), main_thread::is_main(), *returned});
    });
    *returned = true;
  });
  auto future = delivered->get_future();
  return corvane::testing::await(future);
}

struct StartCase {
  const char* name;
  std::vector<std::string> argv;
  ChildOptions options;
  std::string expected_ending;
  std::string expected_output;
  std::string expected_error_output;
  bool expected_truncated = false;
};

ChildOptions limited(ChildOptions options, std::size_t capture_limit,
                     std::optional<std::chrono::milliseconds> time_limit) {
  options.capture_limit = capture_limit;
  options.time_limit = time_limit;
  return options;
}

// The same runner as run_child, its outcome handed to the main thread once the child has
// ended and been reaped.
TEST(StartChild, DeliversTheOutcomeOnTheMainThreadLater) {
  const StartCase cases[] = {
      {"both streams captured",
       {kSh, "-c", "printf out; printf err >&2"},
       capture_both(),
       "succeeded",
       "out",
       "err"},
      {"standard input is /dev/null",
       {kSh, "-c", "readlink /proc/self/fd/0; cat"},
       capture_both(),
       "succeeded",
       "/dev/null\n",
       ""},
      {"non-zero status",
       {kSh, "-c", "exit 4"},
       capture_both(),
       "child exited with status 4",
       "",
       ""},
      {"output beyond the capture limit",
       {kSh, "-c", "head -c 3000000 /dev/zero | tr '\\0' x"},
       limited(capture_both(), 5, std::nullopt),
       "succeeded",
       "xxxxx",
       "",
       true},
      {"time limit",
       {kSh, "-c", "printf started; sleep 300"},
       limited(capture_both(), 1024, 200ms),
       "child was killed after its time limit",
       "started",
       ""},
      {"missing program",
       {"/nonexistent/xdg-open", "https://corvane.test/"},
       capture_both(),
       "error: No such file or directory",
       "",
       ""},
      {"relative argv[0]",
       {"true"},
       capture_both(),
       "error: The program true is not named by an absolute path",
       "",
       ""},
  };
  FakeMainLoop loop;
  for (const StartCase& c : cases) {
    auto delivery = start_on_main(loop, c.argv, c.options);
    ASSERT_TRUE(delivery) << c.name << ": no outcome came";
    EXPECT_TRUE(delivery->on_main_thread) << c.name;
    EXPECT_TRUE(delivery->after_start_child_returned) << c.name;
    EXPECT_EQ(ending(delivery->outcome), c.expected_ending) << c.name;
    EXPECT_TRUE(has_no_children()) << c.name;
    if (!delivery->outcome) continue;
    EXPECT_EQ(delivery->outcome->standard_output.bytes, c.expected_output) << c.name;
    EXPECT_EQ(delivery->outcome->standard_error.bytes, c.expected_error_output) << c.name;
    EXPECT_EQ(delivery->outcome->standard_output.truncated, c.expected_truncated) << c.name;
  }
}

// start_child returns while its child still waits for input that only a later turn of the
// main thread gives it; the child reads its own copy of the caller's descriptor, which the
// caller has closed at once. (Were the main thread held up, the child's time limit would
// end it, and the test would see that.)
TEST(StartChild, MainThreadRunsOnWhileTheChildReadsTheCallersDescriptor) {
  FakeMainLoop loop;
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  auto delivered = std::make_shared<std::promise<Result<ChildOutcome>>>();
  loop.run([&] {
    ChildOptions options = capture_both();
    options.standard_input = read_end.get();
    options.time_limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(FakeMainLoop::kPatience / 2);
    start_child({kSh, "-c", "cat; echo end"}, options,
                [delivered](Result<ChildOutcome> outcome) { delivered->set_value(outcome); });
    read_end.reset();
  });
  loop.run([&] {
    const std::string text = "from the main thread\n";
    ASSERT_EQ(::write(write_end.get(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
    write_end.reset();
  });
  auto future = delivered->get_future();
  auto outcome = corvane::testing::await(future);
  ASSERT_TRUE(outcome) << "no outcome came";
  EXPECT_EQ(ending(*outcome), "succeeded");
  EXPECT_EQ((*outcome)->standard_output.bytes, "from the main thread\nend\n");
}

// The main thread never waits for a child: run_child there starts nothing. Elsewhere, and
// in a process whose main thread has no loop, it runs as ever.
TEST(RunChild, RefusesTheMainThread) {
  FakeMainLoop loop;
  std::optional<Result<ChildOutcome>> run;
  loop.run([&] { run = run_child({kSh, "-c", "exit 0"}, capture_both()); });
  ASSERT_TRUE(run);
  EXPECT_EQ(ending(*run), "error: run_child must not be called on the main thread");
  EXPECT_TRUE(has_no_children());
  EXPECT_EQ(ending(run_child({kSh, "-c", "exit 0"}, capture_both())), "succeeded");
}

// With the main thread's loop gone, the outcome is dropped without a word, and the child
// is still collected.
TEST(StartChild, DropsWhatTheMainThreadCannotTake) {
  FakeMainLoop loop;
  loop.refuse();
  auto calls = std::make_shared<std::atomic<int>>(0);
  loop.run([&] {
    start_child({kSh, "-c", "exit 0"}, {}, [calls](Result<ChildOutcome>) { ++*calls; });
    start_child({"/nonexistent/tool"}, {}, [calls](Result<ChildOutcome>) { ++*calls; });
  });
  ASSERT_TRUE(loop.await_refused(2));
  EXPECT_EQ(calls->load(), 0);
  EXPECT_TRUE(has_no_children());
}

// Children started by this thread and by another are running until they end; one that has
// ended counts no more although nobody has reaped it yet. One child's name holds what a
// careless reader of /proc/<pid>/stat takes for the end of the name and a state.
TEST(RunningChildren, AreTheChildrenThatHaveNotEnded) {
  ASSERT_TRUE(has_no_children());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("running-children-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path odd_name = folder / "a) Z 1 (b";
  std::filesystem::create_symlink("/bin/sleep", odd_name);

  auto here = start_program("/bin/sleep", {"sleep", "30"}, /*own_session=*/false);
  Result<pid_t> there = make_error("not started");
  std::thread([&] { there = start_program(odd_name, {"sleep", "30"}, false); }).join();
  ASSERT_TRUE(here.ok() && there.ok());
  std::vector<pid_t> running;
  for (const LiveChild& child : running_children()) {
    running.push_back(child.pid);
    EXPECT_EQ(child.executable, std::filesystem::canonical("/bin/sleep"));
  }
  std::sort(running.begin(), running.end());
  std::vector<pid_t> expected{*here, *there};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(running, expected);

  for (pid_t pid : expected) ::kill(pid, SIGKILL);
  siginfo_t info{};
  for (pid_t pid : expected) ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  EXPECT_TRUE(running_children().empty()) << "ended, not yet reaped";
  for (pid_t pid : expected) ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(has_no_children());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace corvane
