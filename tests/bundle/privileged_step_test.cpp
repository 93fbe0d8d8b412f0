// The privileged step's hand-over: the command runs on the main thread with the two paths
// as arguments of their own, and the installing thread is released whatever the main
// thread does with the task.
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
#include "corvane/bundle/kept_bundle.h"
#include "corvane/main_thread.h"
#include "support/test_process.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// The helper program itself, given as a path by the build. The hand-over tests start it through
// main_thread_command_step, the later ones directly.
constexpr const char* kHelper = CORVANE_REPLACE_BUNDLE_HELPER;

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

// Both paths contain a space and an apostrophe, which would split or break a command line put
// together for a shell. The new tree's name follows the pattern that the helper demands: a dot,
// the bundle's name, .update- and a suffix.
class PrivilegedStepHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bundle(bundle_, "old");
    write_bundle(extracted_, "new");
  }

  // Has to be declared before the two paths, since members are initialised in declaration order
  // and both start from the sandbox's path.
  Sandbox sandbox_;
  fs::path bundle_ = sandbox_.path() / "Corvane's App.app";
  fs::path extracted_ = sandbox_.path() / ".Corvane's App.app.update-a1B2c3";
};

TEST_F(PrivilegedStepHandOver, RunsCommandOnMainThreadWithPathsAsArguments) {
  MainLoop loop(MainLoop::Mode::run);
  // The step is called on the test's own thread, which is not the main one here, and returns only
  // when the task has been dealt with on the loop's thread.
  const Status replaced = main_thread_command_step({kHelper})(extracted_, bundle_);
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(loop.tasks_run_on_main(), 1);
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
  // The new tree was taken into place, so nothing is left under its temporary name.
  EXPECT_FALSE(fs::exists(extracted_));
}

TEST_F(PrivilegedStepHandOver, FailingCommandFailsTheStep) {
  MainLoop loop(MainLoop::Mode::run);
  // Here the command does start, but the helper is given a path it will not accept. Its failure
  // has to come back through the task as an error from the step.
  const Status replaced = main_thread_command_step({kHelper})("relative", bundle_);
  EXPECT_FALSE(replaced.ok());
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
}

TEST_F(PrivilegedStepHandOver, RefusedTaskFailsTheStep) {
  MainLoop loop(MainLoop::Mode::refuse);
  // The post function returns an error, so no task is left to wait for and the step must fail at
  // once.
  EXPECT_FALSE(main_thread_command_step({kHelper})(extracted_, bundle_).ok());
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
}

TEST_F(PrivilegedStepHandOver, TaskDroppedUnrunReleasesTheWaitingThread) {
  MainLoop loop(MainLoop::Mode::drop);
  // Nobody runs the task, so its destruction has to release the waiting thread. If it did not,
  // this call would hang instead of failing.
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
  // Different device numbers mean different file systems. With equal ones a plain rename would
  // work and the copy would go untested, so the test is skipped.
  if (::stat(shm.c_str(), &shm_status) != 0 || ::stat(sandbox.path().c_str(), &tmp_status) != 0 ||
      shm_status.st_dev == tmp_status.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  // mkdtemp writes over the six trailing X characters in place, which is why the pattern is a
  // mutable string; after the call it holds the real folder name.
  std::string pattern = (shm / "corvane helper test's-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path elsewhere = pattern;
  const fs::path extracted = elsewhere / ".Corvane.app.update-a1B2c3";
  write_bundle(extracted, "new");
  // A relative target, resolved from Contents. The link must be copied as a link with this text,
  // not replaced by the file it leads to.
  fs::create_symlink("MacOS/corvane", extracted / "Contents" / "entry");
  fs::create_hard_link(extracted / "Contents" / "Info.plist",
                       extracted / "Contents" / "Info-copy.plist");
  // 0751 is not a usual default, so finding it later shows that the mode was carried over. It has
  // no write bit for group or others, so stripping those leaves it unchanged.
  fs::permissions(extracted, fs::perms(0751));
  // Taken before the helper runs, because the helper may consume this tree.
  const TreeSnapshot expected = snapshot(extracted);
  const fs::path bundle = sandbox.path() / "Corvane.app";
  write_bundle(bundle, "old");

  EXPECT_EQ(run_command({kHelper, extracted.string(), bundle.string()}), 0);
  EXPECT_EQ(snapshot(bundle), expected);
  EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0751));
  EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "new\n");
  // Nothing but the bundle and the one it replaced is left beside it.
  EXPECT_EQ(run_and_capture(kept_bundle_path(bundle) / "Contents" / "MacOS" / "corvane"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.path()), fs::directory_iterator()), 2);
  // This folder lies outside the sandbox and is removed by hand. The checks above are EXPECTs, so
  // a failed one still gets here.
  fs::remove_all(elsewhere);
}

}  // namespace
}  // namespace corvane::bundle

namespace corvane::bundle {
namespace {

// The helper runs with administrator rights on two paths a user gives it: it swaps only a
// bundle of this program, only with a folder named as the installer names its own, and
// only a new tree that is this program's bundle. Anything else leaves the bundle as it was.
TEST(ReplaceBundleHelper, RefusesWhatIsNotTheInstallersOwn) {
  // Each row breaks one condition and leaves the rest as the helper wants them, so the expected
  // message can only come from that condition.
  const struct {
    const char* name;
    // Prepares the sandbox and returns the helper's two arguments (extracted, bundle).
    std::function<std::pair<fs::path, fs::path>(const fs::path& sandbox)> prepare;
    std::string error;
  } cases[] = {
      {"bundle of another program",
       [](const fs::path& root) {
         write_bundle(root / "Other.app", "old");
         // Opening the stream truncates the plist from write_bundle, and the temporary closes it
         // at the end of the statement. Only the installed bundle is foreign here; the new tree
         // keeps a good plist.
         std::ofstream(root / "Other.app" / "Contents" / "Info.plist")
             << info_plist("com.example.other", "corvane", "old");
         write_bundle(root / ".Other.app.update-a1B2c3", "new");
         return std::pair{root / ".Other.app.update-a1B2c3", root / "Other.app"};
       },
       "is not a Corvane app"},
      {"folder not named <Name>.app",
       [](const fs::path& root) {
         write_bundle(root / "bin", "old");
         write_bundle(root / ".bin.update-a1B2c3", "new");
         return std::pair{root / ".bin.update-a1B2c3", root / "bin"};
       },
       "is not an app bundle"},
      {"bundle path that is a link to a bundle",
       [](const fs::path& root) {
         write_bundle(root / "real" / "Corvane.app", "old");
         // The link has the right name and leads to a genuine bundle, so being a link is the only
         // ground for refusal.
         fs::create_directory_symlink(root / "real" / "Corvane.app", root / "Corvane.app");
         write_bundle(root / ".Corvane.app.update-a1B2c3", "new");
         return std::pair{root / ".Corvane.app.update-a1B2c3", root / "Corvane.app"};
       },
       "Could not open"},
      {"new folder of any name",
       [](const fs::path& root) {
         write_bundle(root / "Corvane.app", "old");
         write_bundle(root / "new bundle", "new");
         return std::pair{root / "new bundle", root / "Corvane.app"};
       },
       "is not a folder the installer made"},
      {"new folder named for another bundle",
       [](const fs::path& root) {
         write_bundle(root / "Corvane.app", "old");
         write_bundle(root / ".Other.app.update-a1B2c3", "new");
         return std::pair{root / ".Other.app.update-a1B2c3", root / "Corvane.app"};
       },
       "is not a folder the installer made"},
      {"new folder that is a link",
       [](const fs::path& root) {
         write_bundle(root / "Corvane.app", "old");
         write_bundle(root / "elsewhere", "new");
         // The same for the new tree: the name fits and the content is good, but the path is a
         // link.
         fs::create_directory_symlink(root / "elsewhere", root / ".Corvane.app.update-a1B2c3");
         return std::pair{root / ".Corvane.app.update-a1B2c3", root / "Corvane.app"};
       },
       "Could not open"},
      {"new tree of another program",
       [](const fs::path& root) {
         write_bundle(root / "Corvane.app", "old");
         write_bundle(root / ".Corvane.app.update-a1B2c3", "new");
         std::ofstream(root / ".Corvane.app.update-a1B2c3" / "Contents" / "Info.plist")
             << info_plist("com.example.other", "corvane", "new");
         return std::pair{root / ".Corvane.app.update-a1B2c3", root / "Corvane.app"};
       },
       "The update package is not a Corvane app"},
      {"new tree without its executable",
       [](const fs::path& root) {
         write_bundle(root / "Corvane.app", "old");
         write_bundle(root / ".Corvane.app.update-a1B2c3", "new");
         // The plist still names corvane, so the helper has to look for the file itself and not
         // just read the plist.
         fs::remove(root / ".Corvane.app.update-a1B2c3" / "Contents" / "MacOS" / "corvane");
         return std::pair{root / ".Corvane.app.update-a1B2c3", root / "Corvane.app"};
       },
       "Contents/MacOS/corvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    const auto [extracted, bundle] = c.prepare(sandbox.path());
    // Follows the link in the row where the bundle path is one, so the comparison below covers the
    // real bundle and not the link.
    const fs::path real_bundle = fs::canonical(bundle);
    const TreeSnapshot before = snapshot(real_bundle);
    // run_process is used in place of run_command because the message on standard error is checked
    // as well as the exit code.
    const auto result =
        corvane::testing::run_process({kHelper, extracted.string(), bundle.string()});
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(real_bundle), before);
    EXPECT_EQ(run_and_capture(real_bundle / "Contents" / "MacOS" / "corvane"), "old\n");
  }
}

// The new tree gets the owner of the bundle it replaces, and nothing of it stays writable
// by group or others, whether it lay beside the bundle or was copied from elsewhere.
TEST(ReplaceBundleHelper, NewTreeGetsTheInstalledBundlesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  // User and group differ, so a mix-up of the two would show.
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 4322;
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "beside the bundle" : "elsewhere");
    Sandbox sandbox;
    // The extra folder level keeps sandbox/tmp, used by the second round, from being counted
    // beside the bundle at the end.
    const fs::path bundle = sandbox.path() / "Applications" / "Corvane.app";
    write_bundle(bundle, "old");
    // Only the top folder is given away, not its contents, so the owner found on the whole new
    // tree must have been taken from that folder.
    ASSERT_EQ(::chown(bundle.c_str(), kOwner, kGroup), 0);
    const fs::path extracted =
        (beside ? bundle.parent_path() : sandbox.path() / "tmp") / ".Corvane.app.update-a1B2c3";
    write_bundle(extracted, "new");
    fs::create_directories(extracted / "Contents" / "Resources" / "shared");
    std::ofstream(extracted / "Contents" / "Resources" / "shared" / "notes.txt") << "x";
    fs::permissions(extracted / "Contents" / "Resources" / "shared" / "notes.txt", fs::perms(0666));
    fs::permissions(extracted / "Contents" / "Resources" / "shared", fs::perms(0777));
    // Checks that the owner of the link itself changes; an ownership change that followed the link
    // would leave it with root.
    fs::create_symlink("shared/notes.txt", extracted / "Contents" / "Resources" / "notes");
    fs::permissions(extracted, fs::perms(0775));

    ASSERT_EQ(run_command({kHelper, extracted.string(), bundle.string()}), 0);
    EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "new\n");
    // The iterator does not yield the folder it starts from, so the bundle is added separately.
    std::vector<fs::path> all = {bundle};
    for (const auto& entry : fs::recursive_directory_iterator(bundle)) all.push_back(entry.path());
    for (const auto& path : all) {
      struct stat status {};
      ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
      EXPECT_EQ(status.st_uid, kOwner) << path;
      EXPECT_EQ(status.st_gid, kGroup) << path;
      if (!S_ISLNK(status.st_mode)) {
        // 07022 covers the set-id and sticky bits and the write bits of group and others. Links
        // are left out because Linux reports 0777 for them.
        EXPECT_EQ(status.st_mode & 07022, 0u) << path;
      }
    }
    EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0755));
    // Only the bundle and the one it replaced are left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()),
              2);
  }
}

}  // namespace
}  // namespace corvane::bundle
