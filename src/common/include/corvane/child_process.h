// The one way the program runs another program: posix_spawn of an absolute path with an
// argument vector (no shell, no search of PATH). A tool gets standard input from /dev/null
// or a descriptor of the caller, standard output and standard error each captured or
// thrown away, and an optional time limit; the child never stays behind as a zombie.
// start_child runs one without blocking and hands its outcome to the main thread;
// run_child waits for it, on a worker thread or in a process without a main-thread loop.
// start_program starts a program that lives on beside this process or after it (the
// program itself, restarted), and leaves the waiting to the caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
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
  // The child's standard input: /dev/null when -1, otherwise a copy of this descriptor
  // (the caller keeps and closes its own).
  int standard_input = -1;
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

using ChildDone = std::function<void(Result<ChildOutcome>)>;

// Starts argv[0] (an absolute path) at once and returns; the child is watched without
// blocking the calling thread, and `done` runs later on the main thread
// (corvane/main_thread.h) with the outcome, or with the error that kept it from starting.
// `done` is never called from inside start_child. When the main thread's loop cannot take
// the outcome any more (the program is ending), it is dropped: `done` never runs.
void start_child(std::vector<std::string> argv, ChildOptions options, ChildDone done);

// Runs argv[0], which must be an absolute path, with `argv`, the environment and the
// working folder of this process, and waits until it has ended. The error tells why the
// child could not be run (the system's description, such as "No such file or directory");
// how the child ended is in the outcome. The main thread never waits for another program:
// there it starts nothing and fails (start_child is its way).
Result<ChildOutcome> run_child(const std::vector<std::string>& argv,
                               const ChildOptions& options = {});

// Ok when the child succeeded; otherwise an error that names `program` and how it ended:
// "<program> exited with status N", "<program> was ended by signal N", or
// "<program> was killed after its time limit".
Status require_success(const ChildOutcome& outcome, std::string_view program);

// A process this program has started that is still running (one that has ended and waits
// to be reaped is not), and the program file it runs (empty once it has gone).
struct LiveChild {
  pid_t pid = 0;
  std::filesystem::path executable;
};

// The running children of this process, whichever thread started them, read from /proc.
std::vector<LiveChild> running_children();

// Starts `executable` with `arguments` (argv[0] first, as given: not necessarily the
// path) and this process's environment, standard streams and working folder, and does
// not wait for it. With `own_session` it leads a session of its own, so that it is
// nobody's child once this process has ended. Its process id, for a caller that watches
// it (and must reap it).
Result<pid_t> start_program(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments, bool own_session);

}  // namespace corvane
