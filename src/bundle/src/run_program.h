// Running a program by absolute path with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::bundle {

// Starts argv[0] (an absolute path) with `argv` and waits for it. Returns its exit status,
// or an error when it could not be started or was ended by a signal.
Result<int> run_program(const std::vector<std::string>& argv);

}  // namespace corvane::bundle
