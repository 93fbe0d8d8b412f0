/*
 * Tests where the window state file lives and how it is saved and loaded. The path rules are
 * checked as a pure function of its three arguments, without touching the disk. The remaining
 * tests share a fixture that gives each of them a fresh temporary folder, with a state path inside
 * it that does not exist yet. They then go through save() and load() and look at the contents,
 * permission bits and folder entries left on the disk.
 */
#include "corvane/window_state/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::window_state {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "com.velmora.desktop";

TEST(StateFilePath, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg_state_home;
    const char* home;
    const char* identifier;
    const char* expected;  // nullptr: an error
  };
  // An unset, empty or relative state folder falls back to .local/state under the home folder. The
  // home folder matters only in that fallback, and there it has to be absolute: "home" gives an
  // error. The identifier has to be a single folder name, so an empty one, ".." and "a/b" are
  // refused.
  const std::vector<Case> cases = {
      {"/s", "/home/u", kIdentifier, "/s/com.velmora.desktop/window-state.json"},
      {nullptr, "/home/u", kIdentifier,
       "/home/u/.local/state/com.velmora.desktop/window-state.json"},
      {"", "/home/u", kIdentifier, "/home/u/.local/state/com.velmora.desktop/window-state.json"},
      {"relative/state", "/home/u", kIdentifier,
       "/home/u/.local/state/com.velmora.desktop/window-state.json"},
      {"/s", nullptr, kIdentifier, "/s/com.velmora.desktop/window-state.json"},
      {nullptr, nullptr, kIdentifier, nullptr},
      {nullptr, "home", kIdentifier, nullptr},
      {"/s", "/home/u", "", nullptr},
      {"/s", "/home/u", "..", nullptr},
      {"/s", "/home/u", "a/b", nullptr},
  };
  for (const Case& c : cases) {
    auto path = state_file_path(c.xdg_state_home, c.home, c.identifier);
    // Null pointers are replaced by "(unset)", as a std::string cannot be built from null.
    const std::string label = std::string(c.xdg_state_home ? c.xdg_state_home : "(unset)") + " " +
                              (c.home ? c.home : "(unset)") + " " + c.identifier;
    if (c.expected == nullptr) {
      EXPECT_FALSE(path) << label;
    } else {
      // A fatal assertion, because the next line reads the path, which an error result does not
      // hold.
      ASSERT_TRUE(path) << label << ": " << path.error().message;
      EXPECT_EQ(path->string(), c.expected) << label;
    }
  }
}

// Owns one temporary folder per test. `root_` is that folder and `file_` the state file two levels
// below it, in "state" and then the identifier's folder.
class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer; `pattern`
    // holds the real name only after the call.
    std::string pattern = (fs::temp_directory_path() / "window-state-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = *state_file_path((root_ / "state").c_str(), nullptr, kIdentifier);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& text) {
    fs::create_directories(file_.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on the file before
    // load() opens it.
    std::ofstream(file_) << text;
  }
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits of st_mode and keeps the permission bits with setuid, setgid and
    // sticky.
    return info.st_mode & 07777;
  }

  fs::path root_;
  fs::path file_;
};

TEST_F(StateFile, SavedStateIsPrivateAndReadsBack) {
  const WindowState state{1000, 700, Point{120, 80}, true, false};
  ASSERT_TRUE(save(file_, state));
  EXPECT_EQ(load(file_), state);
  // Neither folder existed before save(), so these modes are the ones it created them with.
  EXPECT_EQ(mode_of(file_.parent_path()), 0700u);
  EXPECT_EQ(mode_of(root_ / "state"), 0700u);
  EXPECT_EQ(mode_of(file_), 0600u);
  // A single entry shows that save() leaves no helper file beside the state file.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"window-state.json"});
}

TEST_F(StateFile, MissingUnreadableOrMalformedFilesGiveNothingAndAreReplaced) {
  EXPECT_EQ(load(file_), std::nullopt);  // missing
  // An empty text, a cut-off object, a negative width, and a well-formed object behind 100 KiB of
  // spaces, which is refused for its length.
  const std::vector<std::string> texts = {
      "", "{\"width\": 1000", "{\"width\": -5, \"height\": 700}",
      std::string(100 * 1024, ' ') + "{\"width\": 1000, \"height\": 700}"};
  for (const std::string& text : texts) {
    write(text);
    EXPECT_EQ(load(file_), std::nullopt) << text.substr(0, 40);
    const WindowState state{900, 650, std::nullopt, false, false};
    ASSERT_TRUE(save(file_, state));
    EXPECT_EQ(load(file_), state);
  }
  // A folder where the file should be cannot be read as one, and is not replaced.
  fs::remove(file_);
  // The file left by the last round has to go first, as a folder cannot be created over it.
  fs::create_directory(file_);
  EXPECT_EQ(load(file_), std::nullopt);
  EXPECT_FALSE(save(file_, WindowState{900, 650, std::nullopt, false, false}));
}

TEST_F(StateFile, AFileOfOtherPermissionsBecomesPrivate) {
  write("{}");
  // Sets the mode explicitly, so the starting point does not depend on the umask.
  fs::permissions(file_, fs::perms(0644));
  ASSERT_TRUE(save(file_, WindowState{900, 650, std::nullopt, false, false}));
  EXPECT_EQ(mode_of(file_), 0600u);
}

}  // namespace
}  // namespace corvane::window_state
