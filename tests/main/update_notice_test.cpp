// The version last told ready to install: each version is news once, the file is the
// user's alone, and a file that is not one of ours has told nothing.
#include "corvane/main/update_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bundle_test_support.h"

namespace corvane::main {
namespace {

using corvane::bundle::testing::Sandbox;
namespace fs = std::filesystem;

Version v(const char* text) {
  return *Version::parse(text);
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

TEST(UpdateNotice, EachVersionIsNewsOnceAndANewerOneAgain) {
  Sandbox sandbox;
  const fs::path file = update_notice_file(sandbox.path() / "state");
  EXPECT_EQ(file.filename(), "update-notice.json");
  struct Step {
    const char* version;
    bool news;
  };
  const Step steps[] = {
      {"7.0.3", true},                    // nothing told yet (no folder, no file)
      {"7.0.3", false},                   // the next start with the same version
      {"7.0.3", false}, {"7.0.4", true},  // a newer version is told again
      {"7.0.4", false},
  };
  for (const Step& step : steps) {
    auto news = note_update_notice(file, v(step.version));
    ASSERT_TRUE(news.ok()) << news.error().message;
    EXPECT_EQ(*news, step.news) << step.version;
  }
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
}

TEST(UpdateNotice, AFileThatIsNotOursHasToldNothingAndIsReplaced) {
  Sandbox sandbox;
  const fs::path file = update_notice_file(sandbox.path());
  for (const char* text : {"", "{", "[\"7.0.3\"]", R"({"version": 703})", R"({"version": "seven"})",
                           R"({"told": "7.0.3"})"}) {
    SCOPED_TRACE(text);
    {
      std::ofstream out(file, std::ios::trunc);
      out << text;
    }
    ::chmod(file.c_str(), 0644);
    auto news = note_update_notice(file, v("7.0.3"));
    ASSERT_TRUE(news.ok()) << news.error().message;
    EXPECT_TRUE(*news);
    EXPECT_EQ(mode_of(file), 0600u) << "the replaced file is the user's alone";
    EXPECT_FALSE(*note_update_notice(file, v("7.0.3")));
  }
}

TEST(UpdateNotice, AFileThatCannotBeWrittenIsAnError) {
  Sandbox sandbox;
  std::ofstream(sandbox.path() / "not-a-folder") << "a file";
  const auto news =
      note_update_notice(update_notice_file(sandbox.path() / "not-a-folder"), v("7.0.3"));
  EXPECT_FALSE(news.ok());
}

}  // namespace
}  // namespace corvane::main
