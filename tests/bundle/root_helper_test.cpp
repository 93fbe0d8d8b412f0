// The root helper's decisions: it acts only on the bundle it lies in, only when nobody but
// its owner (root, or here the test's user) can change that bundle or anything above it,
// and installs only a newer package signed with the program's key. Anything else is
// refused with nothing written.
#include "root_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/bundle/package_handover.h"
#include "corvane/minisign/minisign.h"
#include "corvane/unique_fd.h"
#include "owned_path.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// A folder of the build's, which the tests make writable by its owner alone, as the helper
// demands of every folder above a bundle.
constexpr const char* kOwnedRoot = CORVANE_TEST_OWNED_ROOT;

// Encodes the text as it stands without looking at it, so a test can also wrap something that is
// no signature at all.
std::string base64_of(std::string_view text) {
  return minisign::base64_encode(minisign::as_bytes(text));
}

// The three parts of the helper's input in the order they are sent. The header is the package size
// in decimal, a newline and the signature; the trailer is empty unless a test wants bytes after
// the declared end.
struct Handover {
  std::string header;
  std::vector<std::byte> package;
  std::vector<std::byte> trailer;
};

// Puts the parts into a file in memory and hands its descriptor to the caller. Unlike a pipe, it
// takes a package of many kilobytes with no reader at the other end, and it ends right after the
// last byte, so a package that is too short is seen as end of input.
UniqueFd input_of(const Handover& handover) {
  UniqueFd fd(::memfd_create("handover", MFD_CLOEXEC));
  auto put = [&](std::span<const std::byte> bytes) {
    // A short write would quietly turn a good input into a truncated one. An empty part writes 0
    // bytes and passes.
    EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  put(minisign::as_bytes(handover.header));
  put(handover.package);
  put(handover.trailer);
  ::lseek(fd.get(), 0, SEEK_SET);
  // The offset is back at 0 by now; left where the writes ended, the first read would find no
  // input.
  return fd;
}

// Gives each test its own folder with a 7.0.2 bundle and a helper inside it, plus settings that
// accept the test's user as owner and a key made for that test. Tests call the helper's functions
// in this process and compare the bundle with before_.
class RootHelper : public ::testing::Test {
 protected:
  // The umask comes first so that what is created with mode 0777 ends up 0755 (0777 without 022);
  // a group-writable folder would make the helper refuse even good input.
  void SetUp() override {
    ::umask(022);
    fs::create_directories(kOwnedRoot);
    ::chmod(kOwnedRoot, 0755);
    std::string folder = std::string(kOwnedRoot) + "/case-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable string, and creates the folder with
    // mode 0700, which is then opened to 0755.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    ::chmod(folder_.c_str(), 0755);
    bundle_ = folder_ / "Corvane.app";
    write_bundle(bundle_, "7.0.2");
    helper_ = helper_path(bundle_);
    // A stub is enough, because the tests call the install and restore functions directly and do
    // not start this script.
    std::ofstream(helper_) << "#!/bin/sh\n";
    ::chmod(helper_.c_str(), 0755);
    // Taken after the helper is in place, or the helper itself would later count as a change.
    before_ = snapshot(bundle_);

    settings_.executable = helper_;
    settings_.owner = ::getuid();
    // The build folder may lie below one that others may write (a checkout in /tmp): the
    // walk is checked from the test's own folder down, and from the root folder below.
    settings_.checked_from = kOwnedRoot;
    settings_.public_key_base64 = base64_of(key_.public_key().to_file_text());
  }
  // Removes the whole folder of the case, and with it a kept bundle that an install left beside
  // the bundle.
  void TearDown() override { fs::remove_all(folder_); }

  Handover signed_by(const minisign::SecretKey& key, std::vector<std::byte> package) const {
    auto signature = minisign::sign(key, package, {});
    EXPECT_TRUE(signature);
    // The size is read before the package is moved: the parts of a braced list are evaluated from
    // left to right, so this order must stay.
    return {package_header(package.size(), base64_of(*signature)), std::move(package), {}};
  }
  Handover signed_package(const std::string& version) const {
    return signed_by(key_, make_package(bundle_entries(version)));
  }

  // Only the raw descriptor is passed on, so input has to stay alive until the call returns.
  // settings_ is read at the time of the call, which lets a test change it first.
  Status install(const Handover& handover) {
    UniqueFd input = input_of(handover);
    return install_signed_package(settings_, input.get());
  }

  // Hidden names count too, and the kept bundle has one. The order of a directory listing is not
  // defined, so compare the result only with lists of at most one name.
  std::vector<std::string> beside_bundle() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path() != bundle_) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Refused for `reason` (a part of the error's text), with nothing changed or left.
  void expect_untouched(const Status& done, std::string_view reason) {
    // Leaves only this function when it fails; a test that loops over cases goes on with the next
    // one.
    ASSERT_FALSE(done.ok());
    // Without the reason, a case could pass because of some earlier, unrelated refusal.
    EXPECT_NE(done.error().message.find(reason), std::string::npos) << done.error().message;
    EXPECT_EQ(snapshot(bundle_), before_);
    EXPECT_EQ(beside_bundle(), std::vector<std::string>{});
  }

  minisign::SecretKey key_ = minisign::SecretKey::generate();
  fs::path folder_, bundle_, helper_;
  TreeSnapshot before_;
  HelperSettings settings_;
};

TEST_F(RootHelper, InstallsANewerSignedPackageOverItsOwnBundleAndKeepsThePrevious) {
  const Status done = install(signed_package("7.0.3"));
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "7.0.3\n");
  // The previous bundle is kept whole, with its own helper, which is what makes a later restore
  // from there possible.
  EXPECT_EQ(snapshot(kept_bundle_path(bundle_)), before_);
  EXPECT_EQ(beside_bundle(), std::vector<std::string>{kept_bundle_path(bundle_).filename()});
}

// Most cases take the good package and spoil one thing, and the expected text shows that this very
// thing was noticed.
TEST_F(RootHelper, RefusesEveryOtherInputAndWritesNothing) {
  const auto other_key = minisign::SecretKey::generate();
  const Handover good = signed_package("7.0.3");
  // Everything after the size line, so that a true signature can be paired with a false size. The
  // case with too few bytes declares one more than the package has, and the reader runs out just
  // before the end.
  const std::string signature_line = good.header.substr(good.header.find('\n') + 1);
  struct Case {
    const char* name;
    Handover input;
    const char* reason;
  };
  // The cases with a bad size send neither signature nor package: the size has to be refused on
  // its own, before the lack of the rest is noticed.
  const Case cases[] = {
      {"a folder path instead of a package",
       {"/home/user/Corvane.app\n", {}, {}},
       "size is too long"},
      {"an unsigned package",
       {package_header(good.package.size(), ""), good.package, {}},
       "Invalid encoding"},
      {"a signature that is not minisign's",
       {package_header(good.package.size(), base64_of("not a signature")), good.package, {}},
       "Invalid encoding"},
      {"signed with another key", signed_by(other_key, good.package), "a different key"},
      {"the installed version", signed_package("7.0.2"), "7.0.2 is not newer than"},
      {"an older version", signed_package("7.0.1"), "7.0.1 is not newer than"},
      {"a version that does not parse", signed_package("seven"), "\"seven\""},
      {"a signed archive that is not a bundle",
       signed_by(key_, make_package({file("Corvane.app/notes.txt", "hello")})),
       "not a Corvane app"},
      {"fewer bytes than declared",
       {std::to_string(good.package.size() + 1) + "\n" + signature_line, good.package, {}},
       "ended after"},
      {"more bytes than declared",
       {good.header, good.package, {std::byte{0}}},
       "More data follows"},
      {"a size beyond the limit",
       {std::to_string(settings_.max_package_size + 1) + "\n", {}, {}},
       "larger than an update may be"},
      {"a negative size", {"-5\n", {}, {}}, "not a number"},
      {"no input at all", {"", {}, {}}, "ended in its size"},
  };
  // All cases share one bundle. That works because each must leave it as it was, so the next
  // starts from the same 7.0.2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_untouched(install(c.input), c.reason);
  }
}

TEST_F(RootHelper, ActsOnlyWhereNobodyElseCanChangeTheBundle) {
  const Handover good = signed_package("7.0.3");
  // 0775 adds the write bit of the group and 0757 that of all others; either one is enough for a
  // refusal.
  const struct {
    const char* name;
    fs::path path;
    mode_t mode;
  } cases[] = {
      {"the bundle's folder writable by its group", folder_, 0775},
      {"the bundle writable by others", bundle_, 0757},
      {"Contents/Resources writable by its group", helper_.parent_path(), 0775},
      {"the helper writable by others", helper_, 0757},
  };
  // Only one path is loose at a time: each turn ends by setting 0755 again, so the next refusal
  // belongs to its own path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(c.path.c_str(), c.mode);
    before_ = snapshot(bundle_);
    expect_untouched(install(good), "writable by others than its owner");
    ::chmod(c.path.c_str(), 0755);
  }

  // Another user owns the bundle: its owner, not the helper's, decides what it runs.
  settings_.owner = ::getuid() + 1;
  // The files belong to the user running the test, so with user 1000 the helper is told to expect
  // 1001, who owns none of them.
  if (::getuid() != 0) expect_untouched(install(good), "is not owned by user");
}

// From the root folder down, a sticky folder that everybody may write (as /tmp is) is
// refused as a place above a bundle, and so is a link on the way.
TEST(OwnedPath, WalksFromTheRootFolderDown) {
  // This follows TMPDIR and need not be /tmp, so the mode is looked at first: 1777 has the write
  // bit for others and suits the test, a private 0700 folder does not.
  const fs::path tmp = fs::temp_directory_path();
  struct stat status {};
  ASSERT_EQ(::lstat(tmp.c_str(), &status), 0);
  if ((status.st_mode & S_IWOTH) == 0) GTEST_SKIP() << tmp << " is not writable by everybody";
  // No starting folder is given, so the walk begins at the root. The bundle is not created, as the
  // folder above it must already be refused.
  const Status refused = check_owned_path(tmp / "Corvane.app", ::getuid());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find(tmp.string() + " is writable by others"),
            std::string::npos)
      << refused.error().message;
  // Run by an ordinary user, this also shows that a folder owned by root is accepted beside those
  // of the given owner.
  EXPECT_TRUE(check_owned_path("/", ::getuid()).ok());
  EXPECT_FALSE(check_owned_path("relative/Corvane.app", ::getuid()).ok());
  EXPECT_FALSE(check_owned_path("/opt/../opt/Corvane.app", ::getuid()).ok());
  // /usr does not lie above /opt, so a walk that starts there could never reach the bundle.
  EXPECT_FALSE(check_owned_path("/opt/Corvane.app", ::getuid(), "/usr").ok());
}

TEST_F(RootHelper, FindsItsBundlesFromItsOwnPathOnly) {
  // The bundle is what remains after dropping Contents/Resources and the helper's name. For a kept
  // one, .Corvane.app.kept loses its leading dot and .kept to give Corvane.app; ..app.kept would
  // give .app, which has no name before the ending, and is refused.
  const struct {
    const char* executable;
    const char* installed;  // empty: refused
    bool from_kept;
  } cases[] = {
      {"/opt/Corvane.app/Contents/Resources/corvane-replace-bundle", "/opt/Corvane.app", false},
      {"/opt/.Corvane.app.kept/Contents/Resources/corvane-replace-bundle", "/opt/Corvane.app",
       true},
      {"/opt/Corvane/Contents/Resources/corvane-replace-bundle", "", false},
      {"/opt/Corvane.app/Contents/MacOS/corvane-replace-bundle", "", false},
      {"/opt/Corvane.app/Contents/Resources/other-helper", "", false},
      {"/opt/Corvane.app/Contents/Resources/../Resources/corvane-replace-bundle", "", false},
      {"opt/Corvane.app/Contents/Resources/corvane-replace-bundle", "", false},
      {"/opt/..app.kept/Contents/Resources/corvane-replace-bundle", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    auto found = bundles_of_helper(c.executable);
    if (std::string_view(c.installed).empty()) {
      EXPECT_FALSE(found);
      // A refused path holds no bundles, so the checks below must not look into the result.
      continue;
    }
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->installed, fs::path(c.installed));
    // Derived from the installed path in both cases, so either helper arrives at the same pair.
    EXPECT_EQ(found->kept, kept_bundle_path(c.installed));
    EXPECT_EQ(found->runs_from_kept, c.from_kept);
  }
}

TEST_F(RootHelper, OnlyTheInstalledBundlesHelperInstallsAndEitherRestores) {
  ASSERT_TRUE(install(signed_package("7.0.3")).ok());
  const TreeSnapshot installed = snapshot(bundle_);

  HelperSettings from_kept = settings_;
  from_kept.executable = helper_path(kept_bundle_path(bundle_));
  // Newer than 7.0.3 and properly signed, which leaves the place the helper runs from as the
  // ground for refusal.
  UniqueFd input = input_of(signed_package("7.0.4"));
  EXPECT_FALSE(install_signed_package(from_kept, input.get()).ok());
  EXPECT_EQ(snapshot(bundle_), installed);

  // The helper in the kept bundle may restore although it may not install, so going back does not
  // depend on the newer bundle's helper.
  const Status restored = restore_kept(from_kept);
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  EXPECT_EQ(snapshot(bundle_), before_);
  // Restoring uses up the kept bundle, and the 7.0.3 it replaced is not kept in its stead.
  EXPECT_FALSE(has_kept_bundle(bundle_));
  // Nothing is kept now: a second restore has nothing to act on.
  EXPECT_FALSE(restore_kept(settings_).ok());
  EXPECT_EQ(snapshot(bundle_), before_);
}

TEST_F(RootHelper, RestoresOnlyThisProgramsKeptBundle) {
  const fs::path kept = kept_bundle_path(bundle_);
  // Lays out a whole bundle before its Info.plist is replaced by one with another program's
  // identifier, so the refusal is not for a missing file.
  write_bundle(kept, "other");
  std::ofstream(kept / "Contents" / "Info.plist", std::ios::trunc)
      << info_plist("com.example.other", "corvane", "7.0.1");
  EXPECT_FALSE(restore_kept(settings_).ok());
  EXPECT_EQ(snapshot(bundle_), before_);
}

// The folder name holds characters that XML reserves. Unescaped, they would break the policy file;
// escaped, A&B <x> reads A&amp;B &lt;x&gt;. pkexec picks an action by its exec.path annotation, so
// the installed and the kept helper each need their own exact path.
TEST(RootHelperPolicy, NamesBothHelpersUnderOnePrefixWithTheirPathsAsText) {
  auto bundles =
      bundles_of_helper("/opt/A&B <x>/Corvane.app/Contents/Resources/corvane-replace-bundle");
  ASSERT_TRUE(bundles);
  const std::string policy = polkit_policy(*bundles);
  for (const char* expected : {
           "<action id=\"com.velmora.desktop.update\">",
           "<action id=\"com.velmora.desktop.restore\">",
           "<allow_active>auth_admin_keep</allow_active>",
           "<annotate key=\"org.freedesktop.policykit.exec.path\">/opt/A&amp;B &lt;x&gt;/"
           "Corvane.app/Contents/Resources/corvane-replace-bundle</annotate>",
           "<annotate key=\"org.freedesktop.policykit.exec.path\">/opt/A&amp;B &lt;x&gt;/"
           ".Corvane.app.kept/Contents/Resources/corvane-replace-bundle</annotate>",
           "Authentication is required to update Corvane in /opt/A&amp;B &lt;x&gt;/Corvane.app",
       }) {
    EXPECT_NE(policy.find(expected), std::string::npos) << expected << "\n" << policy;
  }
}

}  // namespace
}  // namespace corvane::bundle
