/*
 * Checks that run_quietly() starts a program directly, without a shell or a PATH search, and turns
 * each way of failing into its own message. The tests start real programs and compare the exact
 * error text for an exit status, a signal and a failed start.
 */
#include "corvane_desktop/system_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane_desktop {
namespace {

TEST(RunQuietly, SucceedsWhenTheCommandSucceeds) {
  EXPECT_TRUE(run_quietly("/bin/true", {}).ok());
}

TEST(RunQuietly, NamesTheCommandAndItsExitStatus) {
  auto status = run_quietly("/bin/sh", {"-c", "exit 4"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "/bin/sh exited with status 4");
}

TEST(RunQuietly, NamesTheSignalThatEndedIt) {
  // $$ is the shell's own process id, so the shell kills itself.
  auto status = run_quietly("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "/bin/sh was ended by signal 9");
}

TEST(RunQuietly, GivesTheSystemErrorWhenItCannotStart) {
  auto status = run_quietly("/nonexistent/xdg-open", {"https://corvane.test/"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No such file or directory");
}

TEST(RunQuietly, DoesNotSearchThePath) {
  // A bare name is not looked up in PATH.
  EXPECT_FALSE(run_quietly("true", {}).ok());
}

TEST(RunQuietly, PassesArgumentsVerbatimWithoutAShell) {
  // The process id keeps test programs that run at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("corvane_run_quietly_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out = dir / "args";
  // The script writes its one argument; the output file comes as the second argument.
  const std::string argument = "https://x.test/?a=1&b=$(touch pwned);`id`|'\" *";
  // After the script, "sh" becomes $0, so the argument is $1 and the file $2. cat returns only
  // once standard input ends, so the call also shows that the command is not left waiting for
  // input.
  ASSERT_TRUE(run_quietly("/bin/sh", {"-c", "printf %s \"$1\" > \"$2\"; cat; echo done", "sh",
                                      argument, out.string()})
                  .ok());
  std::ifstream file(out);
  std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, argument);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane_desktop
