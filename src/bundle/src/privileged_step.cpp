// The production privileged step. The main thread starts pkexec with the bundle's root
// helper and receives its outcome without waiting for it; the installing thread feeds the
// signed package to the helper's standard input and waits for that outcome.
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/bundle/install.h"
#include "corvane/bundle/package_handover.h"
#include "corvane/bundle_paths.h"
#include "corvane/child_process.h"
#include "corvane/main_thread.h"
#include "corvane/unique_fd.h"

namespace corvane::bundle {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kInstallCommand = "install";
constexpr std::size_t kWritePiece = std::size_t{256} << 10;

// The outcome of the child the main thread started, awaited by the installing thread.
class Awaited {
 public:
  void set(Status status) {
    {
      std::lock_guard lock(mutex_);
      if (status_) return;
      status_ = std::move(status);
    }
    ready_.notify_all();
  }
  Status wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return status_.has_value(); });
    return *status_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Status> status_;
};

// Held only by the main thread's side: if the event loop drops the task or the outcome
// unrun, the waiting thread is released with an error instead of waiting for ever.
class DroppedTaskGuard {
 public:
  explicit DroppedTaskGuard(std::shared_ptr<Awaited> awaited) : awaited_(std::move(awaited)) {}
  DroppedTaskGuard(const DroppedTaskGuard&) = delete;
  DroppedTaskGuard& operator=(const DroppedTaskGuard&) = delete;
  ~DroppedTaskGuard() { awaited_->set(make_error("The main thread did not run the task")); }

  void set(Status status) { awaited_->set(std::move(status)); }

 private:
  std::shared_ptr<Awaited> awaited_;
};

// Sends everything, without SIGPIPE when the helper has stopped reading: then the helper's
// own outcome says why.
void send_all(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

void send_package(int fd, const MemoryFile& package, std::string_view signature_base64) {
  const std::string header = package_header(package.size(), signature_base64);
  send_all(fd, std::as_bytes(std::span(header)));
  std::vector<std::byte> piece(kWritePiece);
  for (std::size_t offset = 0; offset < package.size();) {
    auto read = package.read(offset, piece);
    if (!read || *read == 0) return;
    send_all(fd, std::span<const std::byte>(piece).first(*read));
    offset += *read;
  }
}

}  // namespace

std::filesystem::path helper_path(const std::filesystem::path& bundle) {
  return resource_in_bundle(bundle, kHelperName);
}

PrivilegedStep pkexec_step(std::filesystem::path helper, std::string signature_base64) {
  return main_thread_command_step({kPkexec, helper.string(), kInstallCommand},
                                  std::move(signature_base64));
}

PrivilegedStep main_thread_command_step(std::vector<std::string> command,
                                        std::string signature_base64) {
  return [command = std::move(command),
          signature = std::move(signature_base64)](const MemoryFile& package) -> Status {
    // A socket rather than a pipe: a send to a helper that has stopped reading fails
    // without a signal.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      return make_error("Could not make a socket for the helper");
    }
    UniqueFd ours(ends[0]);
    auto theirs = std::make_shared<UniqueFd>(ends[1]);

    auto awaited = std::make_shared<Awaited>();
    auto guard = std::make_shared<DroppedTaskGuard>(awaited);
    auto posted = main_thread::post([guard, theirs, command] {
      ChildOptions options;
      options.standard_input = theirs->get();
      start_child(command, options, [guard](Result<ChildOutcome> outcome) {
        guard->set(outcome ? require_success(*outcome, "the privileged helper")
                           : Status(outcome.error()));
      });
      // The child has its own copy; once it ends, our sends fail instead of waiting.
      theirs->reset();
    });
    guard.reset();
    theirs.reset();
    if (!posted) return posted.error();
    send_package(ours.get(), package, signature);
    ::shutdown(ours.get(), SHUT_WR);
    return awaited->wait();
  };
}

}  // namespace corvane::bundle
