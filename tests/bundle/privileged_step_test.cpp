// The privileged step's hand-over: the main thread starts the command, the installing
// thread feeds it the signed package on its standard input and is released with its
// outcome, whatever the main thread does with the task.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"
#include "corvane/bundle/package_handover.h"
#include "corvane/main_thread.h"
#include "support/test_process.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

constexpr const char* kShell = "/bin/sh";

// A main thread with a task queue, standing in for the window shell's event loop.
class MainLoop {
 public:
  // run executes the queued tasks; refuse turns a task away while it is being posted; drop accepts
  // it and later destroys it without running it. The last two are different ways for the command
  // never to start.
  enum class Mode { run, refuse, drop };

  // Starts the thread and waits until it has installed its post function, so a test cannot hand
  // over a task before there is a main thread to take it. The install call is made on the new
  // thread, which is the one that is_main() is later asked about.
  explicit MainLoop(Mode mode) : mode_(mode) {
    std::promise<void> installed;
    thread_ = std::thread([this, &installed] {
      // This function runs on the thread that posts, not on the loop's thread, hence the lock
      // around the queue. mode_ is read without it because it is set once, before the thread
      // starts.
      main_thread::install([this](main_thread::Task task) -> Status {
        if (mode_ == Mode::refuse) return make_error("the event loop has ended");
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_all();
        return {};
      });
      installed.set_value();
      loop();
    });
    installed.get_future().wait();
  }
  ~MainLoop() {
    {
      // The flag changes under the mutex so that the loop cannot test its condition, miss the
      // change and then go to sleep after the notification has passed.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // The loop uses the mutex, the queue and the condition variable, so the thread has to end
    // before those members are destroyed.
    thread_.join();
  }

  int tasks_run_on_main() const { return ran_on_main_; }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The condition covers spurious wake-ups and also a task or a stop that arrived before the
      // loop began to wait.
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      // Stopping goes before pending work: tasks still queued are not run and are destroyed with
      // the queue.
      if (stop_) return;
      main_thread::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      // The task runs unlocked, so the poster and the destructor are not held up while a command
      // is running.
      lock.unlock();
      if (mode_ == Mode::run) {
        // Counted before the task runs, because finishing the task is what lets the installing
        // thread continue, and the test reads the count as soon as the step returns.
        if (main_thread::is_main()) ++ran_on_main_;
        task();
      }
      // Done before the lock is taken again, so whatever the task's destruction sets off does not
      // happen under the mutex.
      task = nullptr;  // a dropped task is destroyed unrun
      lock.lock();
    }
  }

  Mode mode_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<main_thread::Task> tasks_;
  bool stop_ = false;
  int ran_on_main_ = 0;
  std::thread thread_;
};

class PrivilegedStepHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = memory_file_of(package_);
    ASSERT_TRUE(file);
    package_file_.emplace(std::move(*file));
  }
  // Runs the step with a shell script as the command; `$0` in it is `argument`.
  Status run(MainLoop::Mode mode, const std::string& script, const std::string& argument = "") {
    MainLoop loop(mode);
    const Status done =
        main_thread_command_step({kShell, "-c", script, argument}, "c2lnbmF0dXJl")(*package_file_);
    tasks_on_main_ = loop.tasks_run_on_main();
    return done;
  }

  Sandbox sandbox_;
  // Larger than a socket's buffer, so the feeding has to wait for the reader.
  std::vector<std::byte> package_ = make_package(bundle_entries("new"));
  std::optional<MemoryFile> package_file_;
  int tasks_on_main_ = 0;
};

TEST_F(PrivilegedStepHandOver, FeedsTheSignedPackageToTheCommandStartedOnTheMainThread) {
  const fs::path received = sandbox_.path() / "received";
  const Status done = run(MainLoop::Mode::run, "cat > \"$0\"", received.string());
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_GE(tasks_on_main_, 1);
  std::string expected = package_header(package_.size(), "c2lnbmF0dXJl");
  expected.append(reinterpret_cast<const char*>(package_.data()), package_.size());
  EXPECT_EQ(corvane::testing::read_file(received), expected);
}

TEST_F(PrivilegedStepHandOver, FailsWithTheCommandAndWhenTheLoopCannotRunIt) {
  // A helper that refuses at once, without reading what it was sent.
  EXPECT_FALSE(run(MainLoop::Mode::run, "exit 1").ok());
  EXPECT_FALSE(run(MainLoop::Mode::refuse, "cat >/dev/null").ok());
  EXPECT_FALSE(run(MainLoop::Mode::drop, "cat >/dev/null").ok());
}

}  // namespace
}  // namespace corvane::bundle
