// The program's own folders are private whatever the umask, and an earlier version's wider
// folders and files are tightened, without following links out of them.
#include "corvane/private_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Returns 0 when the path cannot be read, so a missing entry fails every comparison with 0700 or
// 0600 instead of passing unnoticed. lstat looks at a link itself rather than its target, and the
// mask drops the file type but keeps the setuid, setgid and sticky bits, so the comparisons are
// exact.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array, and root_ may be
    // taken from it only after the call.
    char pattern[] = "/tmp/corvane-private-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The parent folder must exist already, since ofstream creates none. The explicit chmod gives
  // the file exactly this mode, because a mode set at creation would be cut down by the umask.
  fs::path write(const fs::path& relative, mode_t mode) {
    const fs::path path = root_ / relative;
    std::ofstream(path) << "data\n";
    ::chmod(path.c_str(), mode);
    return path;
  }

  fs::path root_;
};

TEST_F(PrivateFiles, NewFoldersArePrivateWhateverTheUmask) {
  // Mask 0 removes nothing from a new folder's mode and 022 leaves group and others able to read,
  // so 0700 in those rounds has to come from the function itself. The masks are printed in decimal
  // (mask0, mask18, mask63), which gives each round a fresh path.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    ScopedUmask user_mask(mask);
    const fs::path folder = root_ / ("mask" + std::to_string(mask)) / "state" / "app";
    ASSERT_TRUE(make_private_folder(folder).ok()) << mask;
    EXPECT_EQ(mode_of(folder), 0700u) << mask;
    EXPECT_EQ(mode_of(folder.parent_path()), 0700u) << mask;
  }
}

TEST_F(PrivateFiles, AnEarlierFolderIsTightenedAndAFileInTheWayFails) {
  const fs::path cache = root_ / "cache";
  fs::create_directory(cache);
  ::chmod(cache.c_str(), 0755);
  ASSERT_TRUE(make_private_folder(cache).ok());
  EXPECT_EQ(mode_of(cache), 0700u);

  const fs::path file = write("file", 0644);
  const Status made = make_private_folder(file);
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().message.find("is not a folder"), std::string::npos);
  // The refusal must come before any change of mode: the file in the way keeps its 0644.
  EXPECT_EQ(mode_of(file), 0644u);
}

TEST_F(PrivateFiles, TheWholeTreeIsTightenedButLinksAreNotFollowed) {
  fs::create_directories(root_ / "cache" / "WebKitCache" / "Blobs");
  ::chmod((root_ / "cache" / "WebKitCache").c_str(), 0755);
  ::chmod((root_ / "cache" / "WebKitCache" / "Blobs").c_str(), 0777);
  const fs::path entry = write("cache/WebKitCache/Blobs/entry", 0644);
  // An executable file loses its execute bit too: every plain file in the tree ends at 0600,
  // whatever it had.
  const fs::path tool = write("cache/tool", 0755);
  const fs::path outside = write("shared.txt", 0644);
  fs::create_symlink(outside, root_ / "cache" / "link");
  ::chmod((root_ / "cache").c_str(), 0700);

  make_tree_private((root_ / "cache").string());

  EXPECT_EQ(mode_of(root_ / "cache" / "WebKitCache"), 0700u);
  EXPECT_EQ(mode_of(root_ / "cache" / "WebKitCache" / "Blobs"), 0700u);
  EXPECT_EQ(mode_of(entry), 0600u);
  EXPECT_EQ(mode_of(tool), 0600u);
  EXPECT_EQ(mode_of(outside), 0644u);  // the user's own file behind the link
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PrivateFiles, ASavedFileIsPrivateInAPrivateFolderWhateverWasThere) {
  // Under this mask a file created plainly would be 0644 and a folder 0755, so the private modes
  // below cannot come from the environment.
  ScopedUmask user_mask(022);
  // A new file in folders that are not there yet.
  const fs::path fresh = root_ / "state" / "app" / "window-state.json";
  ASSERT_TRUE(save_private_file(fresh, "{}\n").ok());
  EXPECT_EQ(read_text(fresh), "{}\n");
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(mode_of(fresh.parent_path()), 0700u);

  // A file an earlier version left readable by others, in a folder as wide.
  fs::create_directory(root_ / "old");
  ::chmod((root_ / "old").c_str(), 0755);
  const fs::path earlier = write("old/trial.json", 0644);
  ASSERT_TRUE(save_private_file(earlier, "new").ok());
  EXPECT_EQ(read_text(earlier), "new");
  EXPECT_EQ(mode_of(earlier), 0600u);
  EXPECT_EQ(mode_of(earlier.parent_path()), 0700u);
  // The one entry counted is trial.json itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "old"), fs::directory_iterator()), 1)
      << "no temporary file is left beside it";

  // A file where its folder should be.
  const fs::path blocked = write("blocked", 0644) / "file.json";
  // The parent is a plain file, so the folder cannot be made and the save has to report that.
  EXPECT_FALSE(save_private_file(blocked, "x").ok());
}

TEST_F(PrivateFiles, TheUmaskComesBack) {
  const mode_t before = ::umask(022);
  {
    ScopedUmask inner(077);
    // umask can only be read by setting it. Setting the value already expected returns the old one
    // and changes nothing.
    EXPECT_EQ(::umask(077), 077u);
  }
  // Reads the 022 that the inner scope must have restored and, in the same call, gives the process
  // back its original mask, which later tests share.
  EXPECT_EQ(::umask(before), 022u);
}

}  // namespace
}  // namespace corvane
