// Runs a program by absolute path and collects its exit status and standard output.
#pragma once

#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::device_context {

struct ToolRun {
  int wait_status = 0;          // as waitpid reports it
  std::string standard_output;  // everything the tool wrote to its standard output
};

// Starts `path` directly (posix_spawn: no shell, no search of PATH) with argv
// {path, args...}, standard input from /dev/null, standard output and standard error on
// pipes, environment and working directory inherited, and waits until it has exited.
// Standard error is drained so a chatty tool cannot block on a full pipe, then dropped.
// The error's message is the system's description of why the tool could not be run.
Result<ToolRun> run_tool(const std::string& path, const std::vector<std::string>& args);

}  // namespace corvane::device_context
