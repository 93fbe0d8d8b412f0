// What earlier versions left in the system's temporary folder goes at start-up: only the
// installer's own folders for this bundle, only real folders, only the user's own.
#include "corvane/bundle/temporary_leftovers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bundle_test_support.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

TEST(RemoveTemporaryLeftovers, RemovesOnlyTheInstallersOwnFoldersOfThisBundle) {
  Sandbox sandbox;
  const fs::path temp = sandbox.path() / "tmp";
  fs::create_directories(temp);
  const std::vector<std::string> removed = {".Corvane.app.update-a1B2c3",
                                            ".Corvane.app.previous-XyZ789"};
  const std::vector<std::string> kept = {
      ".Other.app.update-a1B2c3",     // another bundle's
      "Corvane.app.update-a1B2c3",    // not hidden
      ".Corvane.app.update-a1B2c",    // five characters
      ".Corvane.app.update-a1B2c3d",  // seven characters
      ".Corvane.app.update-a1B-c3",   // not mkdtemp's alphabet
      ".Corvane.app.kept",            // the kept bundle's name, which lives beside a bundle
      "corvane-standin.a1B2c3d4",     // someone else's temporary folder
  };
  for (const auto& name : removed) {
    // A whole bundle, with a read-only folder inside as bundles have.
    fs::create_directories(temp / name / "Corvane.app" / "Contents" / "MacOS");
    std::ofstream(temp / name / "Corvane.app" / "Contents" / "MacOS" / "corvane") << "old";
    fs::permissions(temp / name / "Corvane.app" / "Contents", fs::perms(0555));
  }
  for (const auto& name : kept) fs::create_directories(temp / name / "inside");
  // A file and a link with an own name are not the installer's folders; what the link
  // points to is not touched either.
  const fs::path outside = sandbox.path() / "outside";
  fs::create_directories(outside / "inside");
  std::ofstream(temp / ".Corvane.app.update-file00") << "kept";
  fs::create_directory_symlink(outside, temp / ".Corvane.app.previous-link00");

  remove_temporary_leftovers("Corvane.app", temp);

  for (const auto& name : removed) EXPECT_FALSE(fs::exists(temp / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(temp / name / "inside")) << name;
  EXPECT_TRUE(fs::is_regular_file(temp / ".Corvane.app.update-file00"));
  EXPECT_TRUE(fs::is_symlink(temp / ".Corvane.app.previous-link00"));
  EXPECT_TRUE(fs::exists(outside / "inside"));
}

TEST(RemoveTemporaryLeftovers, LeavesAnotherUsersFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  Sandbox sandbox;
  const fs::path temp = sandbox.path() / "tmp";
  const fs::path theirs = temp / ".Corvane.app.update-Th31r5";
  const fs::path ours = temp / ".Corvane.app.update-0ur5xx";
  fs::create_directories(theirs / "inside");
  fs::create_directories(ours / "inside");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);

  remove_temporary_leftovers("Corvane.app", temp);

  EXPECT_TRUE(fs::exists(theirs / "inside"));
  EXPECT_FALSE(fs::exists(ours));
}

TEST(RemoveTemporaryLeftovers, AMissingTemporaryFolderOrNoBundleNameChangesNothing) {
  Sandbox sandbox;
  remove_temporary_leftovers("Corvane.app", sandbox.path() / "missing");
  EXPECT_FALSE(fs::exists(sandbox.path() / "missing"));

  const fs::path temp = sandbox.path() / "tmp";
  fs::create_directories(temp / "..update-a1B2c3");
  remove_temporary_leftovers("", temp);
  EXPECT_TRUE(fs::exists(temp / "..update-a1B2c3"));
}

}  // namespace
}  // namespace corvane::bundle
