// The production privileged step: pkexec runs the replace-bundle helper on the main
// thread while the installing thread waits.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "corvane/bundle/install.h"
#include "corvane/bundle_paths.h"
#include "corvane/child_process.h"
#include "corvane/main_thread.h"

namespace corvane::bundle {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// The outcome of a task handed to the main thread, awaited by the installing thread.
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

// Held only by the task: if the event loop drops the task without running it, the waiting
// thread is released with an error instead of waiting for ever.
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

}  // namespace

std::filesystem::path helper_path(const std::filesystem::path& bundle) {
  return resource_in_bundle(bundle, kHelperName);
}

PrivilegedStep pkexec_step(std::filesystem::path helper) {
  return main_thread_command_step({kPkexec, helper.string()});
}

PrivilegedStep main_thread_command_step(std::vector<std::string> command) {
  return [command = std::move(command)](const std::filesystem::path& extracted,
                                        const std::filesystem::path& bundle) -> Status {
    auto awaited = std::make_shared<Awaited>();
    auto guard = std::make_shared<DroppedTaskGuard>(awaited);
    // Both paths travel as arguments of their own; no shell ever reads them.
    std::vector<std::string> argv = command;
    argv.push_back(extracted.string());
    argv.push_back(bundle.string());
    auto posted = main_thread::run_or_post([guard, argv = std::move(argv)] {
      auto run = run_child(argv);
      guard->set(run ? require_success(*run, argv.front()) : Status(run.error()));
    });
    guard.reset();
    if (!posted) return posted.error();
    return awaited->wait();
  };
}

}  // namespace corvane::bundle
