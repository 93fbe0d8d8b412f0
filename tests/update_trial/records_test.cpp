// The trial record and the failed versions on disk: what is written is read back, a file
// that is not one of them is told apart, and the failed versions forgive what they must.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bundle_test_support.h"
#include "corvane/update_trial/failed_versions.h"
#include "corvane/update_trial/process_mark.h"
#include "corvane/update_trial/trial_record.h"

namespace corvane::update_trial {
namespace {

using corvane::bundle::testing::Sandbox;
namespace fs = std::filesystem;

Version v(const char* text) {
  return *Version::parse(text);
}

void write(const fs::path& file, const std::string& text) {
  // Lets a test write into a state folder that nothing has created yet.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
}

TEST(TrialRecord, WhatIsSavedIsLoadedBackPrivately) {
  Sandbox sandbox;
  // Neither folder above the file exists, so saving has to create them.
  const fs::path file = trial_record_file(sandbox.path() / "state" / "com.velmora.desktop");
  EXPECT_EQ(*load_trial_record(file), std::nullopt) << "no record yet";
  // A path with a space, a pre-release version and a guard's mark: each must survive the round
  // trip.
  const TrialRecord record{"/opt/My Apps/Corvane.app", v("7.0.2"), v("7.0.3-beta.1"),
                           TrialStage::healthy, ProcessMark{4242, 123456789}};
  ASSERT_TRUE(save_trial_record(file, record));
  // The first dereference takes the loaded result, the second the record in it. With no record the
  // load still succeeds and holds nullopt.
  EXPECT_EQ(**load_trial_record(file), record);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_TRUE(remove_trial_record(file));
  EXPECT_EQ(*load_trial_record(file), std::nullopt);
  EXPECT_TRUE(remove_trial_record(file)) << "removing none is not an error";
}

TEST(TrialRecord, WhatIsNotARecordIsAnError) {
  // Left without its closing brace so that cases can add members and close it themselves. The case
  // that gives "from" a second time reaches the bad version only if the later key wins.
  const std::string good_start = R"({"bundle": "/a/Corvane.app", "from": "7.0.2", "to": "7.0.3")";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{"},
      {"not an object", "[]"},
      {"no bundle", R"({"from": "7.0.2", "to": "7.0.3", "stage": "trying"})"},
      {"a relative bundle",
       R"({"bundle": "Corvane.app", "from": "7.0.2", "to": "7.0.3", "stage": "trying"})"},
      {"no version to", R"({"bundle": "/a/Corvane.app", "from": "7.0.2", "stage": "trying"})"},
      {"a version that is not one", good_start + R"(, "stage": "trying", "from": "seven"})"},
      {"no stage", good_start + "}"},
      {"an unknown stage", good_start + R"(, "stage": "done"})"},
      {"a guard without its start", good_start + R"(, "stage": "trying", "guard": {"pid": 3}})"},
      {"a guard that is not an object", good_start + R"(, "stage": "trying", "guard": 3})"},
      // A process id that pid_t cannot hold is not cut down to another process's.
      {"a process id above pid_t",
       good_start + R"(, "stage": "trying", "guard": {"pid": 4294967297, "startTime": 1}})"},
      {"a process id just above pid_t",
       good_start + R"(, "stage": "trying", "guard": {"pid": 2147483648, "startTime": 1}})"},
      {"a negative process id",
       good_start + R"(, "stage": "trying", "guard": {"pid": -1, "startTime": 1}})"},
      {"process id 0", good_start + R"(, "stage": "trying", "guard": {"pid": 0, "startTime": 1}})"},
      {"a process id with a fraction",
       good_start + R"(, "stage": "trying", "guard": {"pid": 3.5, "startTime": 1}})"},
  };
  // Cut to 32 bits, 4294967297 would become process 1 and 2147483648 would become negative, so the
  // range has to be checked on the full number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_trial_record(c.text));
  }
  // Shows that good_start is sound once it has a stage, so the cases above fail for what they add
  // or omit. It also shows that a record needs no guard.
  EXPECT_TRUE(parse_trial_record(good_start + R"(, "stage": "restored"})"));
  // 2147483647 is the largest 32-bit signed value, one below the smallest that is refused above.
  const auto largest = parse_trial_record(
      good_start + R"(, "stage": "trying", "guard": {"pid": 2147483647, "startTime": 1}})");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->guard, (ProcessMark{2147483647, 1}));
}

TEST(ProcessMarks, TellThisProcessFromOthers) {
  const auto mine = process_mark(::getpid());
  ASSERT_TRUE(mine);
  EXPECT_TRUE(is_running(*mine));
  // The same process id with another start time is another process. This keeps a reused id from
  // passing for a guard that has ended.
  EXPECT_FALSE(is_running(ProcessMark{mine->pid, mine->start_time + 1})) << "an earlier one";
  // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
  // may become a mark.
  EXPECT_FALSE(process_mark(0));
  EXPECT_FALSE(process_mark(-1));
}

TEST(FailedVersions, AreRememberedOnceAndForgivingWhenUnreadable) {
  Sandbox sandbox;
  const fs::path file = failed_versions_file(sandbox.path() / "state");
  EXPECT_TRUE(load_failed_versions(file).empty()) << "missing";
  ASSERT_TRUE(remember_failed_version(file, v("7.0.3")));
  // Saving the same version again succeeds but adds no second entry: the list below holds 7.0.3
  // once, then 7.0.5, in the order they failed.
  ASSERT_TRUE(remember_failed_version(file, v("7.0.3")));
  ASSERT_TRUE(remember_failed_version(file, v("7.0.5")));
  const auto failed = load_failed_versions(file);
  EXPECT_EQ(failed, (std::vector<Version>{v("7.0.3"), v("7.0.5")}));
  EXPECT_TRUE(has_failed(failed, v("7.0.3")));
  EXPECT_FALSE(has_failed(failed, v("7.0.4"))) << "a newer version than a failed one installs";

  // An empty file, JSON cut short, a bare array where an object belongs, and a string where the
  // list belongs: each loads as no failed versions, not as an error.
  for (const char* malformed : {"", "{", "[\"7.0.3\"]", R"({"versions": "7.0.3"})"}) {
    SCOPED_TRACE(malformed);
    write(file, malformed);
    EXPECT_TRUE(load_failed_versions(file).empty());
  }
  // Entries that are not versions are passed over; the others count.
  write(file, R"({"versions": [3, "seven", "7.0.3"]})");
  // The number 3 and "seven" are skipped, which leaves 7.0.3.
  EXPECT_EQ(load_failed_versions(file), std::vector<Version>{v("7.0.3")});
  // A malformed file is replaced by the next failure.
  write(file, "{");
  // The unreadable content counts as an empty list, so the new file holds 7.0.4 alone.
  ASSERT_TRUE(remember_failed_version(file, v("7.0.4")));
  EXPECT_EQ(load_failed_versions(file), std::vector<Version>{v("7.0.4")});
}

TEST(FailedVersions, KeepOnlyTheLatest) {
  Sandbox sandbox;
  const fs::path file = failed_versions_file(sandbox.path());
  // Each round adds a different version, since a repeated one would not lengthen the list. Three
  // more than the maximum are added, so 7.1.0, 7.1.1 and 7.1.2 drop out, and 7.1.3 is then the
  // oldest.
  for (std::size_t patch = 0; patch < kMaxFailedVersions + 3; ++patch) {
    ASSERT_TRUE(remember_failed_version(file, *Version::parse("7.1." + std::to_string(patch))));
  }
  const auto failed = load_failed_versions(file);
  // Has to stop the test on failure, because front() and back() below need a list that is not
  // empty.
  ASSERT_EQ(failed.size(), kMaxFailedVersions);
  EXPECT_EQ(failed.front(), v("7.1.3"));
  // The loop counts from 0, so the last patch number is the maximum plus 2.
  EXPECT_EQ(failed.back(), *Version::parse("7.1." + std::to_string(kMaxFailedVersions + 2)));
}

}  // namespace
}  // namespace corvane::update_trial
