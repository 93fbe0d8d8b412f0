// The privileged step's hand-over: the command runs on the main thread with the two paths
// as arguments of their own, and the installing thread is released whatever the main
// thread does with the task.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"
#include "corvane/main_thread.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

constexpr const char* kHelper = CORVANE_REPLACE_BUNDLE_HELPER;

// A main thread with a task queue, standing in for the window shell's event loop.
class MainLoop {
 public:
  enum class Mode { run, refuse, drop };

  explicit MainLoop(Mode mode) : mode_(mode) {
    std::promise<void> installed;
    thread_ = std::thread([this, &installed] {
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
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  int tasks_run_on_main() const { return ran_on_main_; }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (stop_) return;
      main_thread::Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      if (mode_ == Mode::run) {
        if (main_thread::is_main()) ++ran_on_main_;
        task();
      }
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
    write_bundle(bundle_, "old");
    write_bundle(extracted_, "new");
  }

  Sandbox sandbox_;
  fs::path bundle_ = sandbox_.path() / "Corvane's App.app";
  fs::path extracted_ = sandbox_.path() / "new 'bundle'";
};

TEST_F(PrivilegedStepHandOver, RunsCommandOnMainThreadWithPathsAsArguments) {
  MainLoop loop(MainLoop::Mode::run);
  const Status replaced = main_thread_command_step({kHelper})(extracted_, bundle_);
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(loop.tasks_run_on_main(), 1);
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
  EXPECT_FALSE(fs::exists(extracted_));
}

TEST_F(PrivilegedStepHandOver, FailingCommandFailsTheStep) {
  MainLoop loop(MainLoop::Mode::run);
  const Status replaced = main_thread_command_step({kHelper})("relative", bundle_);
  EXPECT_FALSE(replaced.ok());
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
}

TEST_F(PrivilegedStepHandOver, RefusedTaskFailsTheStep) {
  MainLoop loop(MainLoop::Mode::refuse);
  EXPECT_FALSE(main_thread_command_step({kHelper})(extracted_, bundle_).ok());
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
}

TEST_F(PrivilegedStepHandOver, TaskDroppedUnrunReleasesTheWaitingThread) {
  MainLoop loop(MainLoop::Mode::drop);
  EXPECT_FALSE(main_thread_command_step({kHelper})(extracted_, bundle_).ok());
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
}

}  // namespace
}  // namespace corvane::bundle

namespace corvane::bundle {
namespace {

// When the bundle's folder refused the temporary folders, the unpacked bundle lies on
// another file system (here tmpfs); the helper copies it beside the bundle before the
// swap, keeping links, hard links and modes.
TEST(ReplaceBundleHelper, CopiesNewBundleFromAnotherFileSystem) {
  const fs::path shm = "/dev/shm";
  struct stat shm_status {
  }, tmp_status{};
  Sandbox sandbox;
  if (::stat(shm.c_str(), &shm_status) != 0 || ::stat(sandbox.path().c_str(), &tmp_status) != 0 ||
      shm_status.st_dev == tmp_status.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  std::string pattern = (shm / "corvane helper test's-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path elsewhere = pattern;
  const fs::path extracted = elsewhere / "new";
  write_bundle(extracted, "new");
  fs::create_symlink("MacOS/corvane", extracted / "Contents" / "entry");
  fs::create_hard_link(extracted / "Contents" / "Info.plist",
                       extracted / "Contents" / "Info-copy.plist");
  fs::permissions(extracted, fs::perms(0751));
  const TreeSnapshot expected = snapshot(extracted);
  const fs::path bundle = sandbox.path() / "Corvane.app";
  write_bundle(bundle, "old");

  EXPECT_EQ(run_command({kHelper, extracted.string(), bundle.string()}), 0);
  EXPECT_EQ(snapshot(bundle), expected);
  EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0751));
  EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "new\n");
  // Nothing but the bundle is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.path()), fs::directory_iterator()), 1);
  fs::remove_all(elsewhere);
}

}  // namespace
}  // namespace corvane::bundle
