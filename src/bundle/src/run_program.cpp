/*
 * Spawns a child with this process's environment, blocks until it ends and turns its wait status
 * into a result; a nonzero exit status is still a value, not an error.
 */
#include "run_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "os_error.h"

extern char** environ;

namespace corvane::bundle {

Result<int> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return make_error("No program to run");
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);

  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, argv.front().c_str(), nullptr, nullptr, pointers.data(), environ);
  // posix_spawn() returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return os_error("Could not run " + argv.front(), spawned);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal handled by this process can interrupt the wait while the child still runs; wait
    // again.
    if (errno != EINTR) return os_error("Could not wait for " + argv.front(), errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return make_error(argv.front() + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace corvane::bundle
