/*
 * Checks which executable a restart would launch, using a throwaway bundle folder built anew for
 * each test. The fixture creates the folders and can write an Info.plist. The tests pass
 * restart_executable a running path and compare the path or error that comes back. The files it
 * names as executables are not created, so only path choice is tested.
 */
#include "corvane/shell/gtk/core/restart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

class RestartExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-restart-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    bundle_ = root_ / "Corvane.app";
    fs::create_directories(bundle_ / "Contents" / "MacOS");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write_plist(const std::string& executable) {
    // The temporary stream closes at the end of this statement, so the plist is complete before it
    // is read. Opening it truncates, so a second call replaces the earlier name.
    std::ofstream(bundle_ / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleExecutable</key>\n  <string>"
        << executable
        << "</string>\n  <key>CFBundleIdentifier</key>\n  <string>com.velmora.desktop</string>\n"
           "</dict>\n</plist>\n";
  }

  fs::path root_, bundle_;
};

TEST_F(RestartExecutable, InABundleIsTheOneTheInfoPlistNamesNow) {
  const fs::path running = bundle_ / "Contents" / "MacOS" / "corvane-desktop";
  write_plist("corvane-desktop");
  auto same = restart_executable(running);
  ASSERT_TRUE(same.ok()) << same.error().message;
  EXPECT_EQ(*same, running);

  // An update brought a new executable name: the restart starts that one.
  write_plist("corvane-desktop-next");
  auto renamed = restart_executable(running);
  ASSERT_TRUE(renamed.ok()) << renamed.error().message;
  EXPECT_EQ(*renamed, bundle_ / "Contents" / "MacOS" / "corvane-desktop-next");
}

TEST_F(RestartExecutable, OutsideABundleIsTheSameExecutable) {
  // No plist is written here, yet each path must succeed: a folder without the .app suffix, or an
  // executable outside MacOS, does not count as a bundle.
  for (const fs::path& path :
       {fs::path("/usr/bin/corvane-desktop"), root_ / "Contents" / "MacOS" / "corvane-desktop",
        root_ / "Corvane" / "Contents" / "MacOS" / "corvane-desktop",
        bundle_ / "Contents" / "corvane-desktop"}) {
    auto target = restart_executable(path);
    ASSERT_TRUE(target.ok()) << path;
    EXPECT_EQ(*target, path);
  }
}

TEST_F(RestartExecutable, ABundleWhosePlistNamesNoUsableExecutableFails) {
  const fs::path running = bundle_ / "Contents" / "MacOS" / "corvane-desktop";
  EXPECT_FALSE(restart_executable(running).ok());  // no Info.plist at all
  for (const char* name : {"", "../../../bin/sh", "sub/prog", "..", "."}) {
    write_plist(name);
    EXPECT_FALSE(restart_executable(running).ok()) << name;
  }
}

}  // namespace
}  // namespace corvane::shell
