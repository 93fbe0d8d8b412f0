// corvane-release end to end: the package it makes verifies with the real minisign tool,
// unpacks with tar to the very tree it was made from, and installs over a bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "bundle_test_support.h"
#include "corvane/bundle/install.h"
#include "corvane/minisign/minisign.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// Each test makes a throwaway bundle and a fresh minisign key pair, runs the release tool on them
// as a separate process and reads back what it wrote: the package, its .sig file and latest.json.
// A test has to see release() return 0 before it reads package() or the manifest, as nothing else
// here creates them. The real minisign and tar judge the file formats, while the library's own
// verify and install stand for what an updater does with them. A snapshot of the source bundle is
// the measure for both the unpacked and the installed tree.
constexpr const char* kReleaseTool = CORVANE_RELEASE_TOOL;
constexpr const char* kMinisign = "/usr/bin/minisign";
constexpr const char* kTar = "/usr/bin/tar";

// A file that cannot be opened gives an empty string and no error, so callers first assert that
// the tool succeeded.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReleaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, so no test has to look for the two
    // programs itself.
    if (!fs::exists(kMinisign) || !fs::exists(kTar)) GTEST_SKIP() << "needs minisign and tar";
    // -W makes a key without a password; minisign would otherwise stop and ask for one.
    ASSERT_EQ(run_command({kMinisign, "-G", "-W", "-f", "-p", public_key_.string(), "-s",
                           secret_key_.string()}),
              0);
    // A bundle with what real bundles hold: an executable, nested folders, a link, a
    // hard link, a read-only file and data large enough to span many gzip blocks.
    write_bundle(bundle_, "7.1.0");
    const fs::path resources = bundle_ / "Contents" / "Resources";
    fs::create_directories(resources / "nested" / "deeper");
    // 204,800 bytes that gzip cannot shrink: a run of equal bytes would pack down to almost
    // nothing and leave a small archive.
    std::ofstream(resources / "data.bin", std::ios::binary) << incompressible(200 * 1024, 3);
    fs::create_hard_link(resources / "data.bin", resources / "nested" / "same-data.bin");
    // The target is relative to the link's own folder, nested/../data.bin, so the link also
    // resolves inside an unpacked or installed copy.
    fs::create_symlink("../data.bin", resources / "nested" / "link-to-data");
    std::ofstream(resources / "nested" / "deeper" / "read-only.txt") << "fixed";
    // Set only after the text is written, since an ordinary user cannot open a 0444 file for
    // writing.
    fs::permissions(resources / "nested" / "deeper" / "read-only.txt", fs::perms(0444));
  }

  // The extra arguments follow a complete, valid list, so a failure with them comes from what was
  // added.
  int release(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{kReleaseTool,
                                  "--bundle",
                                  bundle_.string(),
                                  "--version",
                                  "7.1.0",
                                  "--secret-key",
                                  secret_key_.string(),
                                  "--base-url",
                                  "https://corvane.test/downloads/mac/",
                                  "--out",
                                  out_.string(),
                                  "--notes",
                                  "Faster start-up"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_command(argv);
  }

  // The name contains the version that release() passes and SetUp writes into the bundle; the
  // three must change together.
  fs::path package() const { return out_ / "Corvane_7.1.0_x86_64.app.tar.gz"; }

  // Declared first because members are initialised in this order and the paths below are built
  // from it.
  Sandbox sandbox_;
  fs::path public_key_ = sandbox_.path() / "release.pub";
  fs::path secret_key_ = sandbox_.path() / "release.key";
  fs::path bundle_ = sandbox_.path() / "build" / "Corvane.app";
  fs::path out_ = sandbox_.path() / "out";
};

TEST_F(ReleaseTool, PackageVerifiesWithMinisignAndUnpacksToTheSameTree) {
  ASSERT_EQ(release(), 0);
  // -x names the signature file because minisign would look for a .minisig ending by default.
  EXPECT_EQ(run_command({kMinisign, "-V", "-q", "-p", public_key_.string(), "-m",
                         package().string(), "-x", package().string() + ".sig"}),
            0);

  const fs::path unpacked = sandbox_.path() / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_EQ(run_command({kTar, "-x", "-z", "-f", package().string(), "-C", unpacked.string()}), 0);
  // One top-level folder, named like the bundle.
  EXPECT_EQ(std::distance(fs::directory_iterator(unpacked), fs::directory_iterator()), 1);
  EXPECT_EQ(snapshot(unpacked / "Corvane.app"), snapshot(bundle_));
}

TEST_F(ReleaseTool, ManifestNamesBothPlatformKeysWithUrlAndSignature) {
  ASSERT_EQ(release(), 0);
  const auto manifest = nlohmann::json::parse(read_file(out_ / "latest.json"));
  EXPECT_EQ(manifest["version"], "7.1.0");
  EXPECT_EQ(manifest["notes"], "Faster start-up");
  // regex_match has to cover the whole string: 2030-01-02T03:04:05Z fits, but fractions of a
  // second or an offset such as +00:00 do not.
  EXPECT_TRUE(std::regex_match(manifest["pub_date"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")));
  // The manifest carries this whole file, comment lines included, as one Base64 string, although
  // the signature inside it is already Base64.
  const std::string signature_file = read_file(package().string() + ".sig");
  for (const char* key : {"linux-x86_64-app", "linux-x86_64"}) {
    SCOPED_TRACE(key);
    const auto& entry = manifest["platforms"][key];
    EXPECT_EQ(entry["url"], "https://corvane.test/downloads/mac/Corvane_7.1.0_x86_64.app.tar.gz");
    EXPECT_EQ(entry["signature"], minisign::base64_encode(signature_file));
  }
  // What the updater does with it: the manifest's signature verifies the package bytes
  // under the Base64 of the public key file.
  const std::string bytes = read_file(package());
  const Status verified = minisign::verify_base64(
      minisign::base64_encode(read_file(public_key_)),
      manifest["platforms"]["linux-x86_64-app"]["signature"].get<std::string>(),
      minisign::as_bytes(bytes));
  EXPECT_TRUE(verified.ok()) << verified.error().message;
}

TEST_F(ReleaseTool, PackageInstallsOverAnOlderBundle) {
  ASSERT_EQ(release(), 0);
  const fs::path installed = sandbox_.path() / "Applications" / "Corvane.app";
  write_bundle(installed, "7.0.2");
  const std::string bytes = read_file(package());
  // Answers with an error so that it can never report an install that did not happen.
  const Status done = install_bytes(installed, minisign::as_bytes(bytes), [](const MemoryFile&) {
    return Status(make_error("not expected"));
  });
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(snapshot(installed), snapshot(bundle_));
  // Running the installed program shows that it kept its executable bit, and that 7.0.2 is really
  // gone.
  EXPECT_EQ(run_and_capture(installed / "Contents" / "MacOS" / "corvane"), "7.1.0\n");
}

TEST_F(ReleaseTool, RefusesBadArguments) {
  EXPECT_NE(release({"--unknown", "x"}), 0);
  EXPECT_NE(run_command({kReleaseTool, "--bundle", bundle_.string()}), 0);
  // Of the two calls above only the first names out_, so this check speaks for that one.
  EXPECT_FALSE(fs::exists(out_ / "latest.json"));
  // Not a semantic version.
  EXPECT_NE(run_command({kReleaseTool, "--bundle", bundle_.string(), "--version", "7.1",
                         "--secret-key", secret_key_.string(), "--base-url",
                         "https://corvane.test/downloads/mac/", "--out", out_.string()}),
            0);
  EXPECT_FALSE(fs::exists(out_ / "latest.json"));
}

}  // namespace
}  // namespace corvane::bundle
