// The check before the first web process: stand-ins for bubblewrap that work, that cannot
// make namespaces (and say so, or not), and tools that are missing.
#include "corvane/shell/gtk/core/web_confinement.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the unique suffix.
    char pattern[] = "/tmp/corvane-confinement-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    proxy_ = tool("xdg-dbus-proxy", "exit 0");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // An executable script standing in for a tool.
  std::string tool(const std::string& name, const std::string& body) {
    const fs::path path = folder_ / name;
    // The stream is closed by the end of the statement, before the script is run; Linux refuses to
    // execute a file that is still open for writing. Reusing a name replaces the body, which lets
    // the case loop rewrite bwrap each time.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // A newly written file has no execute bit, so without this the script could not be started as
    // a program.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  fs::path folder_;
  std::string proxy_;
};

TEST_F(Confinement, TellsWhyWebContentCannotBeConfined) {
  struct Case {
    const char* what;
    std::string bubblewrap_body;  // empty: no bubblewrap at all
    bool proxy_missing;
    std::string expected;  // empty: confinement works
  };
  // In the namespace case the script's own "bwrap: " prefix is gone from the expected text, and
  // the rest of its stderr line follows the check's explanation. A silent failure falls back to
  // the exit status, and $$ makes the shell kill itself, so a signal is reported instead of a
  // status.
  const Case cases[] = {
      {"works", "exit 0", false, ""},
      {"no user namespaces",
       "echo 'bwrap: No permissions to creating new namespace, likely because the kernel does "
       "not allow non-privileged user namespaces.' >&2; exit 1",
       false,
       "bubblewrap cannot create its namespaces: No permissions to creating new namespace, "
       "likely because the kernel does not allow non-privileged user namespaces."},
      {"fails without a word", "exit 1", false, "bubblewrap exited with status 1"},
      {"killed", "kill -9 $$", false, "bubblewrap was ended by signal 9"},
      {"not installed", "", false, "is not installed"},
      {"no proxy", "exit 0", true, "xdg-dbus-proxy"},
  };
  for (const Case& c : cases) {
    // The missing paths lie in the fixture's fresh folder, where no test creates them, so the
    // outcome does not depend on what the machine has installed.
    const std::string bubblewrap = c.bubblewrap_body.empty() ? (folder_ / "missing-bwrap").string()
                                                             : tool("bwrap", c.bubblewrap_body);
    const std::string proxy = c.proxy_missing ? (folder_ / "missing-proxy").string() : proxy_;
    ConfinementCheck check = ConfinementCheck::start(bubblewrap, proxy);
    const Status& result = check.result();
    if (c.expected.empty()) {
      EXPECT_TRUE(result.ok()) << c.what << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result.ok()) << c.what;
      // A substring is enough: the message may carry more, such as the path of the tool.
      EXPECT_NE(result.error().message.find(c.expected), std::string::npos)
          << c.what << ": " << result.error().message;
    }
    // Asked again, the same answer without a second try.
    EXPECT_EQ(check.result().ok(), result.ok()) << c.what;
  }
}

TEST_F(Confinement, TheToolsGetTheNamespacesOfAWebProcess) {
  const fs::path seen = folder_ / "arguments";
  ConfinementCheck check = ConfinementCheck::start(
      tool("bwrap", "printf '%s\\n' \"$@\" > '" + seen.string() + "'"), proxy_);
  ASSERT_TRUE(check.result().ok());
  std::ifstream file(seen);
  const std::string arguments((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
  EXPECT_NE(arguments.find("--unshare-all\n"), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("--die-with-parent\n"), std::string::npos) << arguments;
}

}  // namespace
}  // namespace corvane::shell
