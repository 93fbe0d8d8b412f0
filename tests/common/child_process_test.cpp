/*
 * Runs real programs through run_child and checks how each one ended, what its two output streams
 * held and what it left behind. The tests build their options, mostly with capture_both, and start
 * with the run itself, because output can be read only from a run that gave an outcome. ending
 * puts either result into words, so one comparison covers a failed start, a bad status and a
 * signal. Tests that leave a sleeping grandchild have the shell print its pid first, so that the
 * test can watch or kill it. They rely on /proc and the usual shell tools.
 */
#include "corvane/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace corvane
