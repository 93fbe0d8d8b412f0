/*
 * Checks how downloads are saved by running the real functions against a scratch directory on disk
 * and then looking at what is there. Each Placement test gets its own new directory, removed again
 * afterwards. Most saves go through the download() helper, which creates the temporary file, fills
 * it and moves it into place, and answers the name the file ended up with. The DownloadFolder test
 * touches no disk: it passes in the configured folder and the home folder and compares the choice.
 */
#include "corvane/downloads/placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "corvane/private_files.h"

namespace corvane::downloads {
namespace {

namespace fs = std::filesystem;

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters with the name it picked, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/corvane-downloads-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void write(const fs::path& path, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on to move or read it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    // The iterator also yields names that start with a dot, so a forgotten .part file shows up in
    // the set.
    for (const auto& entry : fs::directory_iterator(folder_)) out.insert(entry.path().filename());
    return out;
  }
  // A download as the program runs it: a temporary file, filled, then moved into place.
  std::string download(const std::string& name, const std::string& bytes) {
    auto temporary = create_temporary_file(folder_, name);
    EXPECT_TRUE(temporary.ok());
    write(*temporary, bytes);
    auto placed = move_into_place(*temporary, folder_, name);
    EXPECT_TRUE(placed.ok()) << (placed.ok() ? "" : placed.error().message);
    // A failed move answers an empty string, so the caller's comparison fails instead of an error
    // result being dereferenced.
    return placed.ok() ? fs::path(*placed).filename().string() : std::string();
  }

  std::string folder_;
};

TEST_F(Placement, NeverReplacesAFileThatIsThere) {
  write(fs::path(folder_) / "file.csv", "written by hand\n");
  write(fs::path(folder_) / "file (1).csv", "an older copy\n");

  EXPECT_EQ(download("file.csv", "a,b\n1,2\n"), "file (2).csv");
  EXPECT_EQ(download("file.csv", "a,b\n3,4\n"), "file (3).csv");
  // The length is given because the data starts with a NUL byte, at which a plain C string would
  // end.
  EXPECT_EQ(download("new.bin", std::string("\0\1\2", 3)), "new.bin");

  EXPECT_EQ(read(fs::path(folder_) / "file.csv"), "written by hand\n");
  EXPECT_EQ(read(fs::path(folder_) / "file (1).csv"), "an older copy\n");
  EXPECT_EQ(read(fs::path(folder_) / "file (2).csv"), "a,b\n1,2\n");
  EXPECT_EQ(read(fs::path(folder_) / "file (3).csv"), "a,b\n3,4\n");
  EXPECT_EQ(read(fs::path(folder_) / "new.bin"), std::string("\0\1\2", 3));
  // No temporary file is left behind.
  EXPECT_EQ(names(), (std::set<std::string>{"file.csv", "file (1).csv", "file (2).csv",
                                            "file (3).csv", "new.bin"}));
}

TEST_F(Placement, AFolderOrALinkOfTheSameNameIsNotReplacedEither) {
  fs::create_directory(fs::path(folder_) / "data");
  // The link's target does not exist, so a check that follows links would take the name for free.
  // The expected "data (2)" shows that the link itself counts as an occupant.
  fs::create_symlink("/nonexistent/target", fs::path(folder_) / "data (1)");
  EXPECT_EQ(download("data", "x"), "data (2)");
  EXPECT_TRUE(fs::is_directory(fs::path(folder_) / "data"));
  EXPECT_TRUE(fs::is_symlink(fs::path(folder_) / "data (1)"));
}

TEST_F(Placement, TemporaryFilesAreNewHiddenFilesOfTheirOwn) {
  auto first = create_temporary_file(folder_, "report.bin");
  auto second = create_temporary_file(folder_, "report.bin");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  const std::string name = fs::path(*first).filename();
  EXPECT_TRUE(name.starts_with(".report.bin.")) << name;
  EXPECT_TRUE(name.ends_with(".part")) << name;
  EXPECT_EQ(fs::file_size(*first), 0u);

  // A failed download removes its own file and nothing else.
  remove_temporary_file(*first);
  remove_temporary_file(*first);  // already gone: no harm
  EXPECT_EQ(names(), std::set<std::string>{fs::path(*second).filename()});
}

// Written privately whatever the umask; saved with the mode the user's umask gives.
TEST_F(Placement, PrivateWhileWrittenTheUsersUsualModeOnceSaved) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    ScopedUmask user_mask(mask);
    auto temporary = create_temporary_file(folder_, "export.csv");
    ASSERT_TRUE(temporary.ok());
    struct stat info {};
    ASSERT_EQ(stat(temporary->c_str(), &info), 0);
    // With mask 0 the umask removes nothing, so the group and other bits must already be absent
    // from the mode the file is created with.
    EXPECT_EQ(info.st_mode & 0077, 0u) << mask;
    auto saved = move_into_place(*temporary, folder_, "export.csv");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    ASSERT_EQ(stat(saved->c_str(), &info), 0);
    // Masks 0, 022 and 077 give 0666, 0644 and 0600. Later rounds find export.csv taken, which is
    // why the path to stat comes from the result.
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask) << mask;
  }
}

TEST_F(Placement, FolderErrorsAreReported) {
  EXPECT_FALSE(create_temporary_file(folder_ + "/missing", "x").ok());
  write(fs::path(folder_) / "plain", "");
  EXPECT_FALSE(ensure_folder(folder_ + "/plain").ok());

  const std::string nested = folder_ + "/a/b/Downloads";
  ASSERT_TRUE(ensure_folder(nested).ok());
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(ensure_folder(nested).ok());

  auto missing = move_into_place(folder_ + "/gone.part", folder_, "gone");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("gone.part"), std::string::npos);
}

TEST(DownloadFolder, IsTheUsersDownloadsFolderOrElseHome) {
  EXPECT_EQ(download_folder(std::string("/home/u/Downloads"), "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder(std::nullopt, "/home/u"), "/home/u");
  EXPECT_EQ(download_folder(std::string(), "/home/u"), "/home/u");
}

}  // namespace
}  // namespace corvane::downloads
