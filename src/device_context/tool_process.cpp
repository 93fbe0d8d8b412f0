#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

extern char** environ;

namespace corvane::device_context {
namespace {

Error system_error(int code) {
  return make_error(std::system_category().message(code));
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Pipe(int read_fd, int write_fd) : read_end(read_fd), write_end(write_fd) {}
  Fd read_end;
  Fd write_end;
};

// Both ends close on exec, so a tool started concurrently from another thread never
// inherits them and our reads see end of file as soon as our own child exits.
Result<std::unique_ptr<Pipe>> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return system_error(errno);
  return std::make_unique<Pipe>(fds[0], fds[1]);
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Reads both pipes until each reports end of file. Standard error is read only so that
// the tool never blocks writing to it; its bytes are thrown away.
Status drain(int out_fd, int err_fd, std::string& standard_output) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<char, 4096> buffer{};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    for (pollfd& entry : fds) {
      if (entry.fd < 0 || entry.revents == 0) continue;
      ssize_t n = ::read(entry.fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return system_error(errno);
      }
      if (n == 0) {
        entry.fd = -1;  // poll ignores negative descriptors
        --open_count;
        continue;
      }
      if (entry.fd == out_fd) standard_output.append(buffer.data(), static_cast<size_t>(n));
    }
  }
  return {};
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return system_error(errno);
  }
  return status;
}

}  // namespace

Result<ToolRun> run_tool(const std::string& path, const std::vector<std::string>& args) {
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();

  SpawnActions actions;
  if (!actions.ok()) return system_error(ENOMEM);
  int rc =
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0)
    rc = ::posix_spawn_file_actions_adddup2(actions.get(), (*out)->write_end.get(), STDOUT_FILENO);
  if (rc == 0)
    rc = ::posix_spawn_file_actions_adddup2(actions.get(), (*err)->write_end.get(), STDERR_FILENO);
  if (rc != 0) return system_error(rc);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, never searched for.
  rc = ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) return system_error(rc);

  // Only the child keeps the write ends; closing ours lets the reads reach end of file.
  (*out)->write_end.reset();
  (*err)->write_end.reset();

  ToolRun run;
  Status drained = drain((*out)->read_end.get(), (*err)->read_end.get(), run.standard_output);
  // Close the read ends before waiting, so a tool still writing after a read failure
  // gets a broken pipe instead of blocking us forever.
  (*out)->read_end.reset();
  (*err)->read_end.reset();
  auto status = wait_for(pid);
  if (!drained) return drained.error();
  if (!status) return status.error();
  run.wait_status = *status;
  return run;
}

}  // namespace corvane::device_context
