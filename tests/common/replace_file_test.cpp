/*
 * Writes through replace_file and checks the content, the permission bits, what becomes of a link
 * and what a failure reports. Each test works in a fresh temporary folder that is removed
 * afterwards.
 */
#include "corvane/replace_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this string, so it needs the writable buffer that data()
    // gives.
    std::string pattern = (fs::temp_directory_path() / "replace-file-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }
  // stat follows a link, so the mode is that of the file behind it.
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  fs::path root_;
};

TEST_F(ReplaceFile, WritesTheContentWithThePermissionsAsked) {
  struct Case {
    const char* name;
    std::optional<mode_t> existing;  // none: no file yet
    ReplaceFileOptions options;
    mode_t expected;
  };
  // The second option decides for a file that exists: with false, 0640 stays although 0600 is
  // asked for, and with true, 0644 becomes 0600.
  const std::vector<Case> cases = {
      {"new file, default", std::nullopt, {}, 0644},
      {"new file, private", std::nullopt, {0600, false, true}, 0600},
      {"existing file keeps its own", 0640, {0600, false, false}, 0640},
      {"existing file made private", 0644, {0600, true, true}, 0600},
  };
  for (const Case& c : cases) {
    // No folder exists for the first row, so replace_file has to make the missing parents itself.
    const fs::path file = root_ / "folder" / "made" / c.name;
    if (c.existing) {
      fs::create_directories(file.parent_path());
      // Longer than "new", so a write over the old bytes that did not shorten the file would leave
      // a visible tail.
      std::ofstream(file) << "old content that is longer";
      // Set explicitly, since the mode of a newly created file depends on the umask.
      fs::permissions(file, fs::perms(*c.existing));
    }
    ASSERT_TRUE(replace_file(file, "new", c.options)) << c.name;
    EXPECT_EQ(read(file), "new") << c.name;
    EXPECT_EQ(mode_of(file), c.expected) << c.name;
  }
  // Nothing is left beside the files.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(root_ / "folder" / "made"), fs::directory_iterator()),
      4);
}

TEST_F(ReplaceFile, FollowsASymbolicLink) {
  const fs::path target = root_ / "target";
  const fs::path link = root_ / "link";
  std::ofstream(target) << "old";
  fs::create_symlink(target, link);
  ASSERT_TRUE(replace_file(link, "new"));
  // Renaming a new file over the link's own path would turn it into a plain file and leave the
  // target old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(target), "new");
}

TEST_F(ReplaceFile, ReportsAFileItCannotWrite) {
  // A folder stands where the file should go, so the write must fail.
  fs::create_directory(root_ / "taken");
  auto status = replace_file(root_ / "taken", "new");
  ASSERT_FALSE(status);
  // The message has to name the path, while its other words are left open.
  EXPECT_NE(status.error().message.find("taken"), std::string::npos) << status.error().message;
}

}  // namespace
}  // namespace corvane
