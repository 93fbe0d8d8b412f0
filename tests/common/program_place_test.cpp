/*
 * Checks how a program's bundle, resources and state folder follow from the path of its
 * executable. The first two tests hand program_place_of invented paths or errors, so nothing has
 * to be installed, while the last lets find_program_place locate the running test binary. The
 * parts of a place succeed or fail separately: an unknown executable takes the resources with it,
 * and the state folder keeps its own result.
 */
#include "corvane/program_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ProgramPlace, TheBundleAndItsResourcesComeFromTheExecutablesPath) {
  struct Case {
    std::string executable;
    std::optional<std::string> bundle;
    std::string resources;
  };
  // Resources are two levels up from the executable plus "Resources", bundle or not:
  // /usr/bin/corvane-desktop gives /usr/Resources.
  const Case cases[] = {
      {"/opt/Corvane.app/Contents/MacOS/corvane-desktop", "/opt/Corvane.app",
       "/opt/Corvane.app/Contents/Resources"},
      // A program installed outside a bundle has none; its resources would be beside.
      {"/usr/bin/corvane-desktop", std::nullopt, "/usr/Resources"},
      // A helper deeper inside a bundle is not the bundle's program.
      {"/opt/Corvane.app/Contents/MacOS/helpers/tool", std::nullopt,
       "/opt/Corvane.app/Contents/MacOS/Resources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const ProgramPlace place = program_place_of(fs::path(c.executable), fs::path("/state/x"));
    ASSERT_TRUE(place.executable.ok());
    EXPECT_EQ(*place.executable, c.executable);
    // Both sides become optional texts, so one comparison covers a missing bundle as well as a
    // wrong one.
    EXPECT_EQ(place.bundle ? std::optional<std::string>(place.bundle->string()) : std::nullopt,
              c.bundle);
    ASSERT_TRUE(place.resources.ok());
    EXPECT_EQ(place.resources->string(), c.resources);
    ASSERT_TRUE(place.state_folder.ok());
    EXPECT_EQ(*place.state_folder, "/state/x");
  }
}

TEST(ProgramPlace, AnUnknownExecutableLeavesNoBundleAndNoResources) {
  const ProgramPlace place =
      program_place_of(make_error("no path"), make_error("the user has no home folder"));
  ASSERT_FALSE(place.executable.ok());
  EXPECT_EQ(place.executable.error().message, "no path");
  EXPECT_FALSE(place.bundle);
  ASSERT_FALSE(place.resources.ok());
  // The resources repeat the executable's error, not the state folder's.
  EXPECT_EQ(place.resources.error().message, "no path");
  ASSERT_FALSE(place.state_folder.ok());
  EXPECT_EQ(place.state_folder.error().message, "the user has no home folder");
}

TEST(ProgramPlace, TheRunningProgramIsFoundWhereItRuns) {
  const ProgramPlace place = find_program_place("corvane.place-test");
  ASSERT_TRUE(place.executable.ok()) << place.executable.error().message;
  // On Linux this link names the binary of the running process, an answer independent of the
  // function under test.
  EXPECT_EQ(*place.executable, fs::read_symlink("/proc/self/exe"));
  ASSERT_TRUE(place.resources.ok());
  EXPECT_EQ(*place.resources, place.executable->parent_path().parent_path() / "Resources");
}

}  // namespace
}  // namespace corvane
