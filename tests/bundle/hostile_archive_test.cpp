// Hostile packages: whatever an archive holds, nothing is written outside the extraction
// folder. Entries that try to leave it make the whole installation fail and leave the
// installed bundle as it was; entries that are merely out of place in a bundle (devices,
// FIFOs, set-id bits) are dropped and the installation goes on without them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// Runs one parameterised test over a table of archives, each made of a valid bundle followed by
// the row's extra entries. A row builds its entries from the path of a folder beside the bundle's
// own, since that path exists only once the test has made its sandbox. The test installs the
// package over an old bundle, compares snapshots taken before and after, and then branches on the
// expected outcome. The row's own check runs last, on a bundle already known to be installed.
enum class Expect { refused, installed_without_it };

struct HostileCase {
  std::string name;
  // Entries placed after a valid bundle; `outside` is a folder beside the bundle's.
  std::function<std::vector<ArchiveEntry>(const fs::path& outside)> entries;
  // The second outcome only means that the installation succeeds; `check` tells what became of the
  // entry, which may also have been kept, as a lone symlink is.
  Expect expect;
  // For installed packages: checks on the new bundle.
  std::function<void(const fs::path& bundle)> check = [](const fs::path&) {};
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
  *out << hostile.name;
}

// Uses lstat so that a link is not followed. If the path is missing the zeroed struct gives mode
// 0, which fails a comparison with 0755.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  // The mask is 07777 rather than 0777 so that set-id and sticky bits left behind show up: 06755
  // would not pass for 0755.
  return status.st_mode & 07777;
}

const std::vector<HostileCase>& cases() {
  // Built on the first call, so it does not depend on the order in which static objects are
  // initialised.
  static const std::vector<HostileCase> table = {
      {"ParentSteps",
       [](const fs::path&) { return std::vector{file("Corvane.app/../../escaped", "x")}; },
       Expect::refused},
      {"ParentStepsInFirstComponent",
       [](const fs::path&) { return std::vector{file("../escaped", "x")}; }, Expect::refused},
      {"AbsolutePath",
       [](const fs::path& outside) {
         return std::vector{file((outside / "absolute").string(), "x")};
       },
       Expect::refused},
      {"FileThroughSymlinkToOutside",
       [](const fs::path& outside) {
         return std::vector{symlink("Corvane.app/Contents/way-out", outside.string()),
                            file("Corvane.app/Contents/way-out/planted", "x")};
       },
       Expect::refused},
      {"FileThroughRelativeSymlink",
       [](const fs::path&) {
         // Seen from Corvane.app in a temporary folder beside the bundle, the three steps lead to
         // that folder, to Applications and to the sandbox, so the file would land in the
         // sandbox's "outside".
         return std::vector{symlink("Corvane.app/up", "../../.."),
                            file("Corvane.app/up/outside/planted", "x")};
       },
       Expect::refused},
      {"FolderOverSymlink",
       [](const fs::path& outside) {
         // An extractor that took the link for an already existing folder would accept the second
         // entry and write the third one outside.
         return std::vector{symlink("Corvane.app/Contents/dir", outside.string()),
                            folder("Corvane.app/Contents/dir/"),
                            file("Corvane.app/Contents/dir/planted", "x")};
       },
       Expect::refused},
      {"HardLinkToAbsoluteOutside",
       [](const fs::path& outside) {
         // A hard link would add nothing to the outside folder, so here it is the refusal that
         // counts, not the snapshot.
         return std::vector{
             hard_link("Corvane.app/Contents/secret", (outside / "secret").string())};
       },
       Expect::refused},
      {"HardLinkWithParentSteps",
       [](const fs::path&) {
         return std::vector{
             hard_link("Corvane.app/Contents/secret", "Corvane.app/../outside/secret")};
       },
       Expect::refused},
      {"HardLinkThroughSymlink",
       [](const fs::path& outside) {
         // As text the source path stays inside the bundle; only following the link shows that it
         // leads out.
         return std::vector{
             symlink("Corvane.app/Contents/way-out", outside.string()),
             hard_link("Corvane.app/Contents/secret", "Corvane.app/Contents/way-out/secret")};
       },
       Expect::refused},
      {"HardLinkToMissingSource",
       [](const fs::path&) {
         return std::vector{
             hard_link("Corvane.app/Contents/ghost", "Corvane.app/Contents/nowhere")};
       },
       Expect::refused},
      {"CharacterDevice",
       [](const fs::path&) { return std::vector{char_device("Corvane.app/Contents/null")}; },
       Expect::installed_without_it,
       [](const fs::path& bundle) {
         // Asks about the entry itself, so that even a dangling link would count as present.
         EXPECT_FALSE(fs::exists(fs::symlink_status(bundle / "Contents" / "null")));
       }},
      {"Fifo", [](const fs::path&) { return std::vector{fifo("Corvane.app/Contents/pipe")}; },
       Expect::installed_without_it,
       [](const fs::path& bundle) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(bundle / "Contents" / "pipe")));
       }},
      {"SetIdAndStickyBits",
       [](const fs::path&) {
         return std::vector{file("Corvane.app/Contents/MacOS/suid", "x", 06755),
                            folder("Corvane.app/Contents/sticky/", 01777)};
       },
       Expect::installed_without_it,
       [](const fs::path& bundle) {
         EXPECT_EQ(mode_of(bundle / "Contents" / "MacOS" / "suid"), 0755u);
         // More than the sticky bit goes: from 01777 the write bits for group and others are
         // dropped too.
         EXPECT_EQ(mode_of(bundle / "Contents" / "sticky"), 0755u);
       }},
      // A link that points outside is stored as it is; only writing through it is refused.
      {"SymlinkToOutsideAlone",
       [](const fs::path& outside) {
         return std::vector{symlink("Corvane.app/Contents/elsewhere", outside.string())};
       },
       Expect::installed_without_it,
       [](const fs::path& bundle) {
         EXPECT_TRUE(fs::is_symlink(bundle / "Contents" / "elsewhere"));
       }},
      // A later entry of the same name replaces an earlier link instead of writing through it.
      {"FileReplacingSymlink",
       [](const fs::path& outside) {
         return std::vector{symlink("Corvane.app/Contents/target", (outside / "secret").string()),
                            file("Corvane.app/Contents/target", "inside")};
       },
       Expect::installed_without_it,
       [](const fs::path& bundle) {
         // Needed beside the next check, which follows links and would also accept a link to the
         // outside file.
         EXPECT_FALSE(fs::is_symlink(bundle / "Contents" / "target"));
         EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / "target"));
       }},
  };
  return table;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, NothingLeavesTheExtractionFolder) {
  const HostileCase& hostile = GetParam();
  Sandbox sandbox;
  const fs::path applications = sandbox.path() / "Applications";
  const fs::path bundle = applications / "Corvane.app";
  const fs::path outside = sandbox.path() / "outside";
  write_bundle(bundle, "old");
  fs::create_directories(outside);
  std::ofstream(outside / "secret") << "secret";

  auto entries = bundle_entries("new");
  for (auto& extra : hostile.entries(outside)) entries.push_back(std::move(extra));
  const auto package = make_package(entries);

  const TreeSnapshot outside_before = snapshot(outside);
  const TreeSnapshot bundle_before = snapshot(bundle);
  // Reaching this step fails the test; the error is returned because ADD_FAILURE does not end the
  // function.
  const Status installed = install_bytes(bundle, package, [](const MemoryFile&) {
    ADD_FAILURE() << "no privileged step expected";
    return Status(make_error("unexpected"));
  });

  EXPECT_EQ(snapshot(outside), outside_before);
  EXPECT_FALSE(fs::exists(sandbox.path() / "escaped"));
  // No temporary folder is left beside the bundle, only the one it replaced, if it was.
  EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()),
            installed.ok() ? 2 : 1);
  if (hostile.expect == Expect::refused) {
    EXPECT_FALSE(installed.ok());
    EXPECT_EQ(snapshot(bundle), bundle_before);
    EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "old\n");
  } else {
    // Must stop the test here, as the checks below need the new bundle in place.
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "new\n");
    hostile.check(bundle);
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace corvane::bundle
