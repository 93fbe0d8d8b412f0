#include "corvane/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/main_thread.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"

extern char** environ;

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Where no pidfd can be had, the child's end is looked for this often.
constexpr std::chrono::milliseconds kExitPollInterval{10};
// Reads of one stream per wake-up, so that a child that never stops writing cannot keep
// the time limit from being looked at.
constexpr int kReadsPerWakeUp = 16;
// Reads after the child has ended stop here even if a grandchild keeps writing.
constexpr int kMaxReadsAfterExit = 256;

Error system_error(int code) {
  return make_error(os_description(code));
}

// The spawn's file actions and attributes, destroyed with it.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return actions_ok_ && attributes_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// One captured stream: our read end of its pipe and the bytes kept of it.
struct Capture {
  UniqueFd read_end;
  CapturedOutput output;
  std::size_t limit = 0;
  bool at_end = false;

  // Reads what the pipe holds now, at most `max_reads` times. The read end does not block.
  Status read_available(int max_reads) {
    std::array<char, 65536> buffer{};
    for (int reads = 0; !at_end && reads < max_reads; ++reads) {
      const ssize_t n = ::read(read_end.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return {};
        return system_error(errno);
      }
      if (n == 0) {
        at_end = true;
        return {};
      }
      const auto size = static_cast<std::size_t>(n);
      const std::size_t room = limit - output.bytes.size();
      if (size > room) output.truncated = true;
      output.bytes.append(buffer.data(), size < room ? size : room);
    }
    return {};
  }
};

// Both ends close on exec, so a program started at the same time from another thread
// never inherits them and our reads see end of file once our child and its children have
// closed theirs; ours does not block.
Status make_pipe(Capture& capture, UniqueFd& write_end) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return system_error(errno);
  capture.read_end = UniqueFd(fds[0]);
  write_end = UniqueFd(fds[1]);
  const int flags = ::fcntl(fds[0], F_GETFL);
  if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) < 0) return system_error(errno);
  return {};
}

int add_stream(SpawnSetup& setup, int target, ChildOutput output, const UniqueFd& write_end) {
  if (output == ChildOutput::capture) {
    return ::posix_spawn_file_actions_adddup2(setup.actions(), write_end.get(), target);
  }
  return ::posix_spawn_file_actions_addopen(setup.actions(), target, "/dev/null", O_WRONLY, 0);
}

// The child starts with standard input from /dev/null or the caller's descriptor (dup2
// leaves the copy open across exec, close-on-exec or not), its two output streams as
// asked, no other descriptor of ours (also none that a library opened without
// close-on-exec), no blocked signal and SIGPIPE at its default, whatever this process did
// with it.
Status prepare(SpawnSetup& setup, const ChildOptions& options, const UniqueFd& out_write,
               const UniqueFd& err_write) {
  if (!setup.ok()) return system_error(ENOMEM);
  int rc = options.standard_input >= 0
               ? ::posix_spawn_file_actions_adddup2(setup.actions(), options.standard_input,
                                                    STDIN_FILENO)
               : ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null",
                                                    O_RDONLY, 0);
  if (rc == 0) rc = add_stream(setup, STDOUT_FILENO, options.standard_output, out_write);
  if (rc == 0) rc = add_stream(setup, STDERR_FILENO, options.standard_error, err_write);
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.time_limit) flags |= POSIX_SPAWN_SETPGROUP;  // group id = the child's pid
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(setup.attributes(), &none);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(setup.attributes(), 0);
  if (rc == 0) rc = ::posix_spawnattr_setflags(setup.attributes(), flags);
  if (rc != 0) return system_error(rc);
  return {};
}

// A started child until it has been reaped.
class RunningChild {
 public:
  RunningChild(pid_t pid, bool own_group) : pid_(pid), own_group_(own_group) {
    // A pidfd lets one poll wait for the pipes and the child's end together. (Called
    // through syscall: this C library's header does not declare it for C++.)
    pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  // Whatever went wrong on the way, the child does not outlive the run as a zombie.
  ~RunningChild() {
    if (!reaped_) {
      kill();
      (void)reap();
    }
  }

  int pidfd() const { return pidfd_.get(); }
  bool has_pidfd() const { return pidfd_.valid(); }

  // The child's whole group when it has one, so its own children go with it.
  void kill() const { ::kill(own_group_ ? -pid_ : pid_, SIGKILL); }

  // True once the child has ended; reaps it then.
  Result<bool> try_reap() {
    const pid_t got = ::waitpid(pid_, &status_, WNOHANG);
    if (got < 0 && errno != EINTR) return system_error(errno);
    reaped_ = got == pid_;
    return reaped_;
  }

  Status reap() {
    while (!reaped_) {
      if (::waitpid(pid_, &status_, 0) == pid_) {
        reaped_ = true;
      } else if (errno != EINTR) {
        return system_error(errno);
      }
    }
    return {};
  }

  int wait_status() const { return status_; }

 private:
  pid_t pid_;
  bool own_group_;
  UniqueFd pidfd_;
  int status_ = 0;
  bool reaped_ = false;
};

int poll_timeout(std::optional<Clock::time_point> deadline, bool has_pidfd) {
  using std::chrono::milliseconds;
  std::optional<milliseconds> wait;
  if (deadline) {
    const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
    wait = left.count() < 0 ? milliseconds(0) : left;
  }
  if (!has_pidfd && (!wait || *wait > kExitPollInterval)) wait = kExitPollInterval;
  return wait ? static_cast<int>(wait->count()) : -1;
}

// A spawned child and the pipes it writes to, from its start until it has been reaped.
class StartedChild {
 public:
  StartedChild(pid_t pid, const ChildOptions& options, std::array<Capture, 2> captures,
               std::optional<Clock::time_point> deadline)
      : child_(pid, options.time_limit.has_value()),
        captures_(std::move(captures)),
        deadline_(deadline) {}

  // Reads the captured streams while the child runs, until it ends or its time runs out
  // (then it is killed), and reaps it. Blocks the calling thread for as long.
  Result<ChildOutcome> finish() {
    auto timed_out = watch();
    if (!timed_out) return timed_out.error();
    ChildOutcome outcome;
    if (*timed_out) {
      child_.kill();
      outcome.timed_out = true;
    }
    if (auto reaped = child_.reap(); !reaped) return reaped.error();
    outcome.wait_status = child_.wait_status();

    // What the child wrote just before it ended is still in the pipes. A grandchild that
    // holds a pipe open is not waited for.
    for (Capture& capture : captures_) {
      if (!capture.read_end.valid()) continue;
      if (auto read = capture.read_available(kMaxReadsAfterExit); !read) return read.error();
    }
    outcome.standard_output = std::move(captures_[0].output);
    outcome.standard_error = std::move(captures_[1].output);
    return outcome;
  }

 private:
  // Returns whether the time ran out.
  Result<bool> watch() {
    while (true) {
      std::array<pollfd, 3> fds{};
      nfds_t count = 0;
      for (Capture& capture : captures_) {
        if (capture.read_end.valid() && !capture.at_end) {
          fds[count++] = pollfd{capture.read_end.get(), POLLIN, 0};
        }
      }
      if (child_.has_pidfd()) fds[count++] = pollfd{child_.pidfd(), POLLIN, 0};
      const int ready = ::poll(fds.data(), count, poll_timeout(deadline_, child_.has_pidfd()));
      if (ready < 0 && errno != EINTR) return system_error(errno);
      for (Capture& capture : captures_) {
        if (!capture.read_end.valid() || capture.at_end) continue;
        if (auto read = capture.read_available(kReadsPerWakeUp); !read) return read.error();
      }
      auto ended = child_.try_reap();
      if (!ended) return ended.error();
      if (*ended) return false;
      if (deadline_ && Clock::now() >= *deadline_) return true;
    }
  }

  RunningChild child_;  // declared first: killed and reaped after the pipes are closed
  std::array<Capture, 2> captures_;
  std::optional<Clock::time_point> deadline_;
};

// Starts the child and returns at once. Its time limit counts from here.
Result<std::unique_ptr<StartedChild>> spawn(const std::vector<std::string>& argv,
                                            const ChildOptions& options) {
  if (argv.empty() || argv.front().empty()) return make_error("No program to run");
  const std::string& program = argv.front();
  if (program.front() != '/') {
    return make_error("The program " + program + " is not named by an absolute path");
  }

  std::array<Capture, 2> captures;
  std::array<UniqueFd, 2> write_ends;
  const std::array<ChildOutput, 2> outputs{options.standard_output, options.standard_error};
  for (std::size_t i = 0; i < captures.size(); ++i) {
    captures[i].limit = options.capture_limit;
    if (outputs[i] != ChildOutput::capture) continue;
    if (auto made = make_pipe(captures[i], write_ends[i]); !made) return made.error();
  }

  SpawnSetup setup;
  if (auto prepared = prepare(setup, options, write_ends[0], write_ends[1]); !prepared) {
    return prepared.error();
  }

  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);

  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, never searched for.
  const int spawned = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                    pointers.data(), environ);
  if (spawned != 0) return system_error(spawned);
  auto started = std::make_unique<StartedChild>(pid, options, std::move(captures), deadline);
  // Only the child keeps the write ends, so end of file comes when it is done with them.
  for (UniqueFd& write_end : write_ends) write_end.reset();
  return started;
}

// Hands the outcome to the main thread. When its loop takes no more tasks the program is
// ending, and nobody is left to tell.
void deliver(ChildDone done, Result<ChildOutcome> outcome) {
  if (!done) return;
  (void)main_thread::post([done = std::move(done), outcome = std::move(outcome)]() mutable {
    done(std::move(outcome));
  });
}

// One child watched on a thread of its own, which blocks in poll until the child has
// ended; the outcome then goes to the main thread.
struct Watch {
  std::unique_ptr<StartedChild> child;
  ChildDone done;
};

}  // namespace

bool ChildOutcome::succeeded() const {
  return !timed_out && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

void start_child(std::vector<std::string> argv, ChildOptions options, ChildDone done) {
  auto started = spawn(argv, options);
  if (!started) {
    deliver(std::move(done), started.error());
    return;
  }
  auto watch = std::make_shared<Watch>(Watch{std::move(*started), std::move(done)});
  try {
    std::thread([watch] {
      Result<ChildOutcome> outcome = watch->child->finish();
      watch->child.reset();
      deliver(std::move(watch->done), std::move(outcome));
    }).detach();
  } catch (const std::system_error& error) {
    watch->child.reset();  // killed and reaped: nothing would ever collect it
    deliver(std::move(watch->done),
            make_error(std::string("The child could not be watched: ") + error.what()));
  }
}

Result<ChildOutcome> run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  // A child that waits on this program (xdg-open starting a second instance that reports
  // to this one) would never end while the main thread waited for it.
  if (main_thread::is_main()) return make_error("run_child must not be called on the main thread");
  auto started = spawn(argv, options);
  if (!started) return started.error();
  return (*started)->finish();
}

Status require_success(const ChildOutcome& outcome, std::string_view program) {
  const std::string name(program);
  if (outcome.timed_out) return make_error(name + " was killed after its time limit");
  if (WIFEXITED(outcome.wait_status)) {
    if (WEXITSTATUS(outcome.wait_status) == 0) return {};
    return make_error(name + " exited with status " +
                      std::to_string(WEXITSTATUS(outcome.wait_status)));
  }
  if (WIFSIGNALED(outcome.wait_status)) {
    return make_error(name + " was ended by signal " +
                      std::to_string(WTERMSIG(outcome.wait_status)));
  }
  return make_error(name + " ended abnormally");
}

namespace {

// The state letter of /proc/<pid>/stat ("R", "S", "Z", ...), after the name in parentheses,
// which may itself hold spaces and parentheses; nothing once the process is gone.
std::optional<char> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
  return line[name_end + 2];
}

}  // namespace

std::vector<LiveChild> running_children() {
  std::vector<LiveChild> running;
  std::error_code error;
  // A child belongs to the thread that started it: each thread lists its own.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    long pid = 0;
    while (children >> pid) {
      const auto state = process_state(static_cast<pid_t>(pid));
      if (!state || *state == 'Z' || *state == 'X') continue;
      const std::filesystem::path exe = "/proc/" + std::to_string(pid) + "/exe";
      running.push_back({static_cast<pid_t>(pid), std::filesystem::read_symlink(exe, error)});
    }
  }
  return running;
}

Result<pid_t> start_program(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments, bool own_session) {
  std::vector<std::string> owned = arguments;
  if (owned.empty()) owned.push_back(executable.string());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  if (own_session) ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) return make_error(executable.string() + ": " + system_error(error).message);
  return pid;
}

}  // namespace corvane
