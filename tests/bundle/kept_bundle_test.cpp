// The bundle an update replaced, put back when the new version could not start: by the
// installer's user, and through the privileged helper, which acts only on this program's
// bundles.
#include "corvane/bundle/kept_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"
#include "support/test_process.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// Runs a real installation before each test, so that the new bundle is in place and the old one is
// kept beside it, then restores or discards the kept one by library call or through the helper,
// whose path the build supplies. The results are read back from disk: a snapshot against old_,
// what the executable prints, and the number of entries in the folder. A refused restore must
// leave the new bundle in place.
constexpr const char* kHelper = CORVANE_REPLACE_BUNDLE_HELPER;

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

Status no_privileged_step(const MemoryFile&) {
  return make_error("unexpected");
}

class KeptBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bundle(bundle_, "old");
    std::ofstream(bundle_ / "Contents" / "Resources" / "notes") << "the old version's";
    // Taken after the last write to the old bundle and before the installation moves it. If the
    // assertion below fails, GoogleTest does not run the test body.
    old_ = snapshot(bundle_);
    const Status installed =
        install_bytes(bundle_, make_package(bundle_entries("new")), no_privileged_step);
    ASSERT_TRUE(installed) << installed.error().message;
  }

  void expect_new_in_place_and_kept() {
    EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
    EXPECT_EQ(snapshot(kept_bundle_path(bundle_)), old_);
  }

  Sandbox sandbox_;
  fs::path applications_ = sandbox_.path() / "Applications";
  fs::path bundle_ = applications_ / "Corvane.app";
  TreeSnapshot old_;
};

TEST_F(KeptBundle, RestorePutsThePreviousBundleBackAndRemovesTheNewOne) {
  ASSERT_TRUE(has_kept_bundle(bundle_));
  const Status restored = restore_kept_bundle(bundle_);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(snapshot(bundle_), old_);
  EXPECT_FALSE(has_kept_bundle(bundle_));
  // One entry means that the new bundle is gone, not merely set aside under another name.
  EXPECT_EQ(entries_in(applications_), 1u);
}

TEST_F(KeptBundle, DiscardRemovesOnlyTheKeptBundle) {
  ASSERT_TRUE(discard_kept_bundle(bundle_));
  EXPECT_FALSE(has_kept_bundle(bundle_));
  EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
  EXPECT_EQ(entries_in(applications_), 1u);
  EXPECT_TRUE(discard_kept_bundle(bundle_)) << "nothing kept is not an error";
}

// What is not a kept bundle of this program is never put in place: the new bundle stays.
TEST_F(KeptBundle, RestoreRefusesWhatIsNotThePrograms) {
  const fs::path kept = kept_bundle_path(bundle_);
  const fs::path outside = sandbox_.path() / "outside.app";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"nothing kept", [&] { fs::remove_all(kept); }},
      {"a link to a bundle",
       [&] {
         // The target is the intact kept bundle, so only the link can be the ground for refusal.
         fs::rename(kept, outside);
         fs::create_directory_symlink(outside, kept);
       }},
      {"another program's bundle",
       [&] {
         std::ofstream(kept / "Contents" / "Info.plist", std::ios::trunc)
             << info_plist("com.example.other", "corvane", "old");
       }},
      {"a bundle without its executable",
       [&] { fs::remove(kept / "Contents" / "MacOS" / "corvane"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all() on a link removes the link and not its target, so outside is cleared
    // separately. Left in place, the link would lead write_bundle() there.
    fs::remove_all(kept);
    fs::remove_all(outside);
    write_bundle(kept, "old");
    c.make();
    EXPECT_FALSE(restore_kept_bundle(bundle_));
    EXPECT_EQ(run_and_capture(bundle_ / "Contents" / "MacOS" / "corvane"), "new\n");
  }
}

// The helper takes no path from its caller: a command line that names one is refused
// before anything is looked at, and the policy it prints names its own place.
TEST(ReplaceBundleHelper, TakesNoPathFromItsCaller) {
  const fs::path other = fs::temp_directory_path() / "Corvane.app";
  EXPECT_EQ(run_command({kHelper, "--restore", other.string()}), 2);
  EXPECT_EQ(run_command({kHelper, "restore", other.string()}), 2);
  EXPECT_EQ(run_command({kHelper, "install", other.string()}), 2);
  EXPECT_EQ(run_command({kHelper, other.string(), other.string()}), 2);
  EXPECT_EQ(run_command({kHelper}), 2);
  // Standard input is /dev/null here: never a package, whoever runs it.
  EXPECT_EQ(run_command({kHelper, "install"}), 1);

  // Built into a bundle, it names its own place; built on its own, it lies in no bundle.
  const auto policy = corvane::testing::run_process({kHelper, "policy"});
  if (fs::path(kHelper).parent_path().filename() != "Resources") {
    EXPECT_EQ(policy.exit_code, 1);
    return;
  }
  EXPECT_EQ(policy.exit_code, 0);
  EXPECT_NE(policy.out.find(">" + std::string(kHelper) + "</annotate>"), std::string::npos)
      << policy.out;
}

}  // namespace
}  // namespace corvane::bundle
