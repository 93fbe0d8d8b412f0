// Installation over a real bundle folder: both swap roads, the privileged road, and a
// failure injected at each step, after which the installed bundle is still in place and
// runs.
#include "corvane/bundle/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bundle_test_support.h"
#include "corvane/bundle/install_options.h"
#include "corvane/bundle/kept_bundle.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

constexpr const char* kHelper = CORVANE_REPLACE_BUNDLE_HELPER;
constexpr uid_t kNobody = 65534;

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

Status no_privileged_step(const MemoryFile&) {
  ADD_FAILURE() << "no privileged step expected";
  return make_error("unexpected");
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bundle(bundle_, "old");
    package_ = make_package(bundle_entries("new"));
  }

  void expect_new_bundle() {
    EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
    EXPECT_EQ(fs::read_symlink(bundle_ / "Contents" / "Resources" / "current"), "data.bin");
    EXPECT_EQ(fs::hard_link_count(bundle_ / "Contents" / "Resources" / "data.bin"), 2u);
    EXPECT_FALSE(fs::exists(bundle_ / "Contents" / "Resources" / "old-only"));
    EXPECT_EQ(fs::status(bundle_).permissions(), fs::perms(0755));
  }

  // The bundle that the installation replaced lies beside the new one, whole, and is all
  // that lies there.
  void expect_previous_bundle_kept(const TreeSnapshot& before) {
    EXPECT_EQ(snapshot(kept_bundle_path(bundle_)), before);
    EXPECT_EQ(entries_in(applications_), 2u);
  }

  void expect_old_bundle_untouched(const TreeSnapshot& before) {
    EXPECT_EQ(snapshot(bundle_), before);
    EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "old\n");
  }

  Sandbox sandbox_;
  // A space and a single quote in the bundle's own name as well as in the sandbox's.
  fs::path applications_ = sandbox_.path() / "Applications Folder";
  fs::path bundle_ = applications_ / "Corvane's App.app";
  std::vector<std::byte> package_;
};

TEST_F(Install, ExchangeReplacesBundleAndKeepsThePreviousOne) {
  fs::create_directories(bundle_ / "Contents" / "Resources");
  std::ofstream(bundle_ / "Contents" / "Resources" / "old-only") << "gone after the update";
  const TreeSnapshot before = snapshot(bundle_);
  const Status installed = install_bytes(bundle_, package_, no_privileged_step);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  expect_new_bundle();
  expect_previous_bundle_kept(before);
}

TEST_F(Install, RenameStepsReplaceBundleAndKeepThePreviousOne) {
  std::ofstream(bundle_ / "Contents" / "Resources" / "old-only") << "gone after the update";
  const TreeSnapshot before = snapshot(bundle_);
  InstallOptions options;
  options.try_exchange = false;
  const Status installed = install_bytes(bundle_, package_, no_privileged_step, options);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  expect_new_bundle();
  expect_previous_bundle_kept(before);
}

// Only one bundle is ever kept: the one an earlier update kept gives way.
TEST_F(Install, AnOlderKeptBundleGivesWay) {
  write_bundle(kept_bundle_path(bundle_), "older");
  const TreeSnapshot before = snapshot(bundle_);
  const Status installed = install_bytes(bundle_, package_, no_privileged_step);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  expect_new_bundle();
  expect_previous_bundle_kept(before);
}

TEST_F(Install, RenewsTheDatesOfTheBundleInPlace) {
  InstallOptions options;
  options.before_step = [&](std::string_view step) {
    if (step != install_steps::kTouch) return;
    // The bundle now in place gets an old date, which only the renewal can replace.
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bundle_.c_str(), long_ago, 0), 0);
  };
  const std::time_t started = std::time(nullptr);
  const Status installed = install_bytes(bundle_, package_, no_privileged_step, options);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  struct stat after {};
  ASSERT_EQ(::stat(bundle_.c_str(), &after), 0);
  // One second of slack for file systems that keep coarse times.
  EXPECT_GE(after.st_mtime, started - 1);
  EXPECT_GE(after.st_atime, started - 1);
}

TEST_F(Install, FailedRenameIntoPlacePutsInstalledBundleBack) {
  const TreeSnapshot before = snapshot(bundle_);
  InstallOptions options;
  options.try_exchange = false;
  options.before_step = [&](std::string_view step) {
    if (step != "move new bundle into place") return;
    // The unpacked bundle vanishes just before it is renamed into place.
    for (const auto& entry : fs::directory_iterator(applications_)) {
      if (entry.path().filename().string().find(".update-") != std::string::npos) {
        fs::remove_all(entry.path());
      }
    }
  };
  const Status installed = install_bytes(bundle_, package_, no_privileged_step, options);
  EXPECT_FALSE(installed.ok());
  expect_old_bundle_untouched(before);
  EXPECT_EQ(entries_in(applications_), 1u);
}

TEST_F(Install, BundleWithTrailingSlashIsReplacedInPlace) {
  const Status installed = install_bytes(bundle_.string() + "/", package_, no_privileged_step);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  expect_new_bundle();
}

TEST_F(Install, ArchiveWithoutTopLevelFolderEntryKeepsBundleMode) {
  fs::permissions(bundle_, fs::perms(0750));
  auto entries = bundle_entries("new");
  entries.erase(entries.begin());  // the "Corvane.app/" folder entry
  const Status installed = install_bytes(bundle_, make_package(entries), no_privileged_step);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  EXPECT_EQ(fs::status(bundle_).permissions(), fs::perms(0750));
}

// Interrupted installations leave their temporary folders beside the bundle; the next
// installation removes those of this bundle, and nothing else.
TEST_F(Install, NextInstallationRemovesOwnLeftovers) {
  const std::string name = bundle_.filename().string();
  const std::vector<std::string> own = {"." + name + ".update-a1B2c3",
                                        "." + name + ".previous-XyZ789"};
  const std::vector<std::string> foreign = {
      ".Other.app.update-a1B2c3",      // another bundle's
      name + ".update-a1B2c3",         // not hidden
      "." + name + ".update-a1B2c",    // five characters
      "." + name + ".update-a1B2c3d",  // seven characters
      "." + name + ".update-a1B-c3",   // not mkdtemp's alphabet
      "." + name + ".backup-a1B2c3",   // another tag
      "Unrelated folder",
  };
  for (const auto& leftover : own) {
    write_bundle(applications_ / leftover / name, "older");
    // A read-only folder inside, as bundles have.
    fs::permissions(applications_ / leftover / name / "Contents", fs::perms(0555));
  }
  for (const auto& other : foreign) fs::create_directories(applications_ / other / "kept");
  // A file and a link with an own name are not the installer's folders.
  const fs::path outside = sandbox_.path() / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(applications_ / ("." + name + ".update-file00")) << "kept";
  fs::create_directory_symlink(outside, applications_ / ("." + name + ".previous-link00"));

  const Status installed = install_bytes(bundle_, package_, no_privileged_step);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  expect_new_bundle();
  for (const auto& leftover : own) EXPECT_FALSE(fs::exists(applications_ / leftover)) << leftover;
  for (const auto& other : foreign)
    EXPECT_TRUE(fs::exists(applications_ / other / "kept")) << other;
  EXPECT_TRUE(fs::is_regular_file(applications_ / ("." + name + ".update-file00")));
  EXPECT_TRUE(fs::is_symlink(applications_ / ("." + name + ".previous-link00")));
  EXPECT_TRUE(fs::exists(outside / "kept"));
  // The bundle, the one it replaced, the foreign folders, the file and the link.
  EXPECT_EQ(entries_in(applications_), 2u + foreign.size() + 2u);
}

// A set-aside bundle may be the only copy of the program when nothing is at the bundle
// path (a crash between the two renames): it is not removed then.
TEST_F(Install, SetAsideBundleStaysWhenNoBundleIsInPlace) {
  const fs::path set_aside =
      applications_ / ("." + bundle_.filename().string() + ".previous-a1B2c3") / bundle_.filename();
  fs::create_directories(set_aside.parent_path());
  fs::rename(bundle_, set_aside);
  const Status installed = install_bytes(bundle_, package_, no_privileged_step);
  EXPECT_FALSE(installed.ok());
  EXPECT_EQ(run_and_capture(set_aside / "Contents" / "MacOS" / "corvane"), "old\n");
}

// The program killed between any two steps of an installation: the bundle path holds a
// complete bundle, the old one or the new one, and the next installation completes and
// leaves nothing else beside it but the bundle it replaced.
TEST_F(Install, CrashBetweenAnyTwoStepsLeavesACompleteBundle) {
  const TreeSnapshot old_bundle = snapshot(bundle_);
  std::vector<std::string> steps;
  TreeSnapshot new_bundle;
  {
    Sandbox reference;
    const fs::path bundle = reference.path() / "Corvane.app";
    write_bundle(bundle, "old");
    InstallOptions recording;
    recording.before_step = [&](std::string_view step) { steps.emplace_back(step); };
    ASSERT_TRUE(install_bytes(bundle, package_, no_privileged_step, recording).ok());
    new_bundle = snapshot(bundle);
  }
  ASSERT_NE(old_bundle, new_bundle);
  ASSERT_GE(steps.size(), 8u);
  EXPECT_NE(std::find(steps.begin(), steps.end(), "exchange"), steps.end());

  for (std::size_t crash_at = 0; crash_at < steps.size(); ++crash_at) {
    SCOPED_TRACE("killed before step " + std::to_string(crash_at) + ": " + steps[crash_at]);
    fs::remove_all(applications_);
    write_bundle(bundle_, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::size_t seen = 0;
      InstallOptions options;
      options.before_step = [&](std::string_view) {
        if (seen++ == crash_at) ::kill(::getpid(), SIGKILL);
      };
      (void)install_bytes(bundle_, package_, no_privileged_step, options);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const TreeSnapshot after = snapshot(bundle_);
    EXPECT_TRUE(after == old_bundle || after == new_bundle);
    const Status again = install_bytes(bundle_, package_, no_privileged_step);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(snapshot(bundle_), new_bundle);
    EXPECT_EQ(snapshot(kept_bundle_path(bundle_)), after);
    EXPECT_EQ(entries_in(applications_), 2u);
  }
}

// Packages that cannot be read: the failure comes before any move, so the installed
// bundle is untouched and the extraction folder is gone.
struct BrokenPackage {
  std::string name;
  std::function<std::vector<std::byte>(std::vector<std::byte>)> damage;
};

void PrintTo(const BrokenPackage& broken, std::ostream* out) {
  *out << broken.name;
}

class InstallBrokenPackage : public Install, public ::testing::WithParamInterface<BrokenPackage> {};

TEST_P(InstallBrokenPackage, LeavesInstalledBundleInPlace) {
  const TreeSnapshot before = snapshot(bundle_);
  const Status installed = install_bytes(bundle_, GetParam().damage(package_), no_privileged_step);
  EXPECT_FALSE(installed.ok());
  EXPECT_FALSE(installed.error().message.empty());
  expect_old_bundle_untouched(before);
  EXPECT_EQ(entries_in(applications_), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallBrokenPackage,
    ::testing::Values(
        BrokenPackage{"CorruptGzipMidStream",
                      [](std::vector<std::byte> bytes) {
                        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) {
                          bytes[i] ^= std::byte{0x5a};
                        }
                        return bytes;
                      }},
        BrokenPackage{"TruncatedMidStream",
                      [](std::vector<std::byte> bytes) {
                        bytes.resize(bytes.size() / 2);
                        return bytes;
                      }},
        BrokenPackage{
            "NotGzip",
            [](std::vector<std::byte>) { return make_package(bundle_entries("new"), false); }},
        BrokenPackage{"Empty", [](std::vector<std::byte>) { return std::vector<std::byte>{}; }}),
    [](const auto& test) { return test.param.name; });

TEST_F(Install, EntryWriteFailureLeavesInstalledBundleInPlace) {
  const TreeSnapshot before = snapshot(bundle_);
  // Made before the limit, which holds for memory files too.
  auto package = memory_file_of(package_);
  ASSERT_TRUE(package);
  // The large resource file cannot be written past this size: write() fails with EFBIG.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  const Status installed = install_package(bundle_, *package, no_privileged_step);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("data.bin"), std::string::npos)
      << installed.error().message;
  expect_old_bundle_untouched(before);
  EXPECT_EQ(entries_in(applications_), 1u);
}

// The privileged road needs a user who may not rename the bundle. The tests run as root,
// who may rename anything, so they act as "nobody" for the installation and become root
// again only inside the fake privileged step, which runs the real helper.
class ActingAsNobody {
 public:
  ActingAsNobody() { ok_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0; }
  ~ActingAsNobody() {
    (void)::seteuid(0);
    (void)::setegid(0);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// The bytes of a memory file, as the privileged step would send them.
std::vector<std::byte> bytes_of(const MemoryFile& file) {
  std::vector<std::byte> bytes(file.size());
  auto read = file.read(0, bytes);
  if (!read || *read != bytes.size()) ADD_FAILURE() << "could not read the package";
  return bytes;
}

class PrivilegedInstall : public Install {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user without rights";
    Install::SetUp();
    // Readable by everyone, writable by root only.
    ::chmod(applications_.c_str(), 0755);
  }

  // Installs as "nobody" with a privileged step that records what it was handed and what
  // lay beside the bundle then, and answers `answer`.
  Status install_as_nobody(Status answer) {
    ActingAsNobody nobody;
    if (!nobody.ok()) return make_error("cannot act as nobody");
    return install_bytes(bundle_, package_, [&](const MemoryFile& package) {
      ++calls_;
      handed_ = bytes_of(package);
      beside_at_step_ = entries_in(applications_);
      return answer;
    });
  }

  int calls_ = 0;
  std::vector<std::byte> handed_;
  std::size_t beside_at_step_ = 0;
};

// The user unpacks nothing for the helper: the package goes to it as it came, and a
// refusal leaves everything as it was.
TEST_F(PrivilegedInstall, UnwritableFolderHandsThePackageOverUnpacked) {
  const TreeSnapshot before = snapshot(bundle_);
  const Status installed = install_as_nobody(make_error("Request dismissed"));
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error().message, "Failed to move the new app into place");
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(handed_, package_);
  EXPECT_EQ(beside_at_step_, 1u);
  expect_old_bundle_untouched(before);
  EXPECT_EQ(entries_in(applications_), 1u);
}

TEST_F(PrivilegedInstall, UnwritableFolderSucceedsWhenTheHelperDoes) {
  const Status installed = install_as_nobody({});
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(handed_, package_);
}

// A shared folder with the sticky bit: the user may make folders in it but not rename
// root's bundle, so the refusal comes from the rename itself. What the user unpacked is
// gone before the helper is asked.
TEST_F(PrivilegedInstall, RefusedRenameHandsThePackageOverAndLeavesNothing) {
  ::chmod(applications_.c_str(), 01777);
  const TreeSnapshot before = snapshot(bundle_);
  const Status installed = install_as_nobody(make_error("not authorized"));
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error().message, "Failed to move the new app into place");
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(handed_, package_);
  EXPECT_EQ(beside_at_step_, 1u);
  expect_old_bundle_untouched(before);
  EXPECT_EQ(entries_in(applications_), 1u);
}

}  // namespace
}  // namespace corvane::bundle
