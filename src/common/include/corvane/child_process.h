// The one way the program runs another program: posix_spawn of an absolute path with an
// argument vector (no shell, no search of PATH), standard input from /dev/null, standard
// output and standard error each captured or thrown away, and an optional time limit.
// The child is always waited for, so it never stays behind as a zombie.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane {

// What becomes of one of the child's output streams.
enum class ChildOutput {
  discard,  // connected to /dev/null
  capture,  // read through a pipe while the child runs, up to ChildOptions::capture_limit
};

struct ChildOptions {
  ChildOutput standard_output = ChildOutput::discard;
  ChildOutput standard_error = ChildOutput::discard;
  // The most bytes kept of each captured stream. Bytes beyond it are still read, so that
  // the child never blocks on a full pipe, and dropped.
  std::size_t capture_limit = std::size_t{1} << 20;
  // When set, the child runs in a process group of its own, and the whole group is
  // killed once the child has run this long. Without it the child stays in ours.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct CapturedOutput {
  std::string bytes;       // the first capture_limit bytes the child wrote
  bool truncated = false;  // the child wrote more than that
};

struct ChildOutcome {
  int wait_status = 0;     // as waitpid reports it
  bool timed_out = false;  // the time limit ran out and the child was killed
  CapturedOutput standard_output;
  CapturedOutput standard_error;

  // Exited by itself with status 0.
  bool succeeded() const;
};

// Runs argv[0], which must be an absolute path, with `argv`, the environment and the
// working folder of this process, and waits until it has ended. The error tells why the
// child could not be run (the system's description, such as "No such file or directory");
// how the child ended is in the outcome.
Result<ChildOutcome> run_child(const std::vector<std::string>& argv,
                               const ChildOptions& options = {});

// Ok when the child succeeded; otherwise an error that names `program` and how it ended:
// "<program> exited with status N", "<program> was ended by signal N", or
// "<program> was killed after its time limit".
Status require_success(const ChildOutcome& outcome, std::string_view program);

}  // namespace corvane
