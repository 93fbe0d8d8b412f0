// The registration with the desktop, in a temporary home folder. The entry is read back
// and launched by GIO, the library desktops and browsers open links with, so that what is
// checked is what a click on a link would run.
#include "corvane/desktop_registration/desktop_registration.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::desktop_registration {
namespace {

namespace fs = std::filesystem;

// The scheme is the one bundle_at registers, and the whole string is what the started program must
// report as its second argument, character for character.
constexpr const char* kLink = "corvane://auth/callback?code=1";

// Folders a bundle may lie in, each name with characters that the entry's format reserves
// or escapes.
constexpr const char* kAwkwardPlaces[] = {
    "Apps with spaces",  "quote\"d",   "single'quote",
    "50% off",           "%u %f %%",   "back\\slash",
    "$HOME and ${PATH}", "back`tick`", "semi;colon&pipe|<angle>*?#(paren)~",
    "tab\there",         "line\nfeed", " leading space",
    "ümlaut ☃",
};

// Owns one folder for the life of the object: made by the constructor, removed with its content by
// the destructor.
class TempFolder {
 public:
  // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer. When it
  // fails, path_ stays empty, which the destructor checks.
  TempFolder() {
    std::string pattern = fs::temp_directory_path() / "corvane-desktop-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // A copy would name the same folder, and whichever object died first would delete it under the
  // other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // The error_code overload reports a failed removal here instead of throwing, which in a
    // destructor would end the test program.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Returns the bytes unchanged. A file that cannot be opened reads as "", so a comparison with
// expected content fails without a separate check for existence.
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Creates the missing parent folders and replaces what the file held. A failure to create a folder
// or to set the mode throws, which GoogleTest reports as a failure of the running test.
void write(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  // The mode given to a new file depends on the umask of whoever runs the tests. Setting it
  // afterwards makes it exact, which the permission tests and the executable script rely on.
  fs::permissions(path, perms);
}

// Every file and link below `root`, relative to it.
std::set<std::string> files_below(const fs::path& root) {
  // A set is ordered by name, so the result can be compared with a literal list although
  // directories are walked in no fixed order.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Tells whether a file was replaced: renaming a new file over the path gives it another inode
// number, while a file left alone keeps its own. The result is 0 when the path cannot be examined;
// a link is followed to its target.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A home folder, and a bundle whose "program" writes the arguments it was started with
// (its own path first) to a file, NUL after each.
class Desktop : public ::testing::Test {
 protected:
  // Both folders are only named here, not created, so a test can check from the absence of "home"
  // that nothing was written. Bundles and the arguments file lie beside "home", outside what
  // files_below lists for it.
  Desktop() {
    folders.data_home = root.path() / "home/.local/share";
    folders.config_home = root.path() / "home/.config";
  }

  // A bundle written at `bundle`, which must lie in the test's own folder.
  DesktopRegistration bundle_at(const fs::path& bundle) {
    // The icons' folder is found from this path, so the program must stay two levels below the
    // bundle, in Contents/MacOS, next to Contents/Resources.
    const fs::path executable = bundle / "Contents/MacOS/corvane-desktop";
    // printf repeats its format for each argument, so a start with one link writes the path, NUL,
    // the link, NUL. The quoted "$@" keeps an argument with spaces or line feeds whole. The output
    // path stands in single quotes in the script and lies directly in the test's folder, so the
    // awkward folder names do not reach it.
    write(executable,
          "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + arguments_file().string() + "'\n",
          fs::perms(0755));
    // The two icons differ in content so that a test can tell which size was copied to which
    // folder.
    write(bundle / "Contents/Resources/icons/32x32.png", "small icon");
    write(bundle / "Contents/Resources/icons/512x512.png", "large icon");
    // The values are matched to the fields by position, so their order must follow the declaration
    // of DesktopRegistration.
    return {"com.velmora.desktop",
            "Corvane",
            executable.string(),
            {"corvane"},
            bundle_desktop_icons(executable.string()),
            program_comment("Corvane"),
            program_categories()};
  }

  fs::path arguments_file() const { return root.path() / "arguments"; }
  // The file name is the application's id plus ".desktop". As the id itself ends in "desktop", the
  // word appears twice, and mimeapps.list must name the entry in this full form.
  fs::path entry_file() const {
    return fs::path(folders.data_home) / "applications/com.velmora.desktop.desktop";
  }
  fs::path mimeapps_file() const { return fs::path(folders.config_home) / "mimeapps.list"; }

  // The arguments the program wrote when it was started (its own path first).
  std::vector<std::string> arguments_written() {
    std::vector<std::string> arguments;
    const std::string all = read(arguments_file());
    // Each round takes the text up to the next NUL and goes on behind it: for "a", NUL, "b", NUL,
    // start goes 0, 2, 4 and the loop ends at the size, 4. It counts on the NUL that the script
    // writes after the last argument too. An empty argument is kept as an empty string, and a
    // missing file gives an empty list.
    for (std::size_t start = 0; start < all.size();) {
      const std::size_t end = all.find('\0', start);
      arguments.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return arguments;
  }

  // Has GIO read the entry and launch it with `uri`, as a desktop does for a link; returns
  // what the program was started with.
  std::vector<std::string> launch_through_gio(const std::string& uri) {
    std::error_code ec;
    // Arguments left from an earlier start would otherwise pass for those of this one. With ec, a
    // file that is not there yet is no error.
    fs::remove(arguments_file(), ec);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file().c_str());
    // Failures come back as a list with one message. It cannot equal the expected path and link,
    // and the failed comparison prints the reason.
    if (info == nullptr) return {"GIO cannot read the entry"};
    // The list borrows the text of uri, which outlives the launch. g_list_free therefore releases
    // the list's nodes and not the string.
    GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
    GPid pid = 0;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the program as a child of this process, so that waitpid
    // below can wait for it. The lambda captures nothing, as a C callback requires, and hands the
    // process id out through the data pointer.
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        info, uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; },
        &pid, &error);
    g_list_free(uris);
    g_object_unref(info);
    if (!launched) {
      // The message is copied before g_clear_error frees the one GLib owns.
      std::string message = error != nullptr ? error->message : "launch failed";
      g_clear_error(&error);
      return {message};
    }
    // The launch returns while the program may still be running. Reading the file before it has
    // ended could find it missing or half written.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return arguments_written();
  }

  // Starts the program as the entry's Exec line says, read by the rules of the format
  // alone: the key file's escapes (GLib's key-file reader), the field codes ("%%" is a
  // "%", "%u" the URL), then the quoting (GLib's shell-argument parser).
  std::vector<std::string> launch_by_the_format(const std::string& uri) {
    std::error_code ec;
    // As in launch_through_gio, an earlier start's file must not be taken for this one's.
    fs::remove(arguments_file(), ec);
    GKeyFile* file = g_key_file_new();
    gchar* exec = nullptr;
    if (g_key_file_load_from_file(file, entry_file().c_str(), G_KEY_FILE_NONE, nullptr)) {
      // The string comes back with the key file's escapes undone, so a doubled backslash in the
      // file is a single one here. It is a copy of its own, which is why the key file can be freed
      // before it is used; exec stays null if the file or the key cannot be read.
      exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    }
    g_key_file_free(file);
    if (exec == nullptr) return {"no Exec line"};
    std::string expanded;
    // Copies the line and replaces the field codes: "/opt/50%%/x %u" becomes "/opt/50%/x" followed
    // by the quoted link. A code other than "%%" and "%u" is dropped together with its percent
    // sign.
    for (const char* c = exec; *c != '\0'; ++c) {
      if (*c != '%') {
        expanded += *c;
        continue;
      }
      ++c;
      if (*c == '%') expanded += '%';
      if (*c == 'u') {
        // Quoted so that the parser below gives the link back as one argument, whatever characters
        // it holds.
        gchar* quoted = g_shell_quote(uri.c_str());
        expanded += quoted;
        g_free(quoted);
      }
      // A percent sign at the very end has already moved c onto the terminator, and the loop's own
      // step would then go past the end of the string.
      if (*c == '\0') break;
    }
    g_free(exec);
    gchar** argv = nullptr;
    // The parser only splits and unquotes. It expands no variables and runs no backticks, so a
    // path with "$HOME" in it must come out as written.
    if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) return {"unparsable Exec"};
    gint status = 0;
    // Starts the program directly, without a shell, and returns after it has ended, so the
    // arguments file is complete when it is read.
    const gboolean ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                      nullptr, nullptr, &status, nullptr);
    g_strfreev(argv);
    if (!ran) return {"cannot start the program"};
    return arguments_written();
  }

  // What desktop-file-validate (desktop-file-utils, the format's own checker) says of the
  // entry: nothing at all when it is valid, not even a hint. None where the checker is
  // missing (the test is then skipped), except under CI, where that is a failure.
  std::optional<std::string> validation_of_entry() {
    constexpr const char* kValidator = "/usr/bin/desktop-file-validate";
    if (::access(kValidator, X_OK) != 0) {
      // Any text counts as a complaint for the callers, which expect "", so this makes the test
      // fail where nullopt would have it skipped.
      if (std::getenv("CI") != nullptr) return "desktop-file-validate is not installed";
      return std::nullopt;
    }
    const std::string entry = entry_file().string();
    const gchar* argv[] = {kValidator, entry.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    const gboolean ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                     nullptr, nullptr, &out, nullptr, &status, nullptr);
    // out stays null when the program could not be started, and a std::string must not be built
    // from a null pointer.
    std::string text = out != nullptr ? out : "";
    g_free(out);
    if (!ran) return "desktop-file-validate could not be started";
    // A failing exit without any output would otherwise look like a valid entry.
    if (!g_spawn_check_wait_status(status, nullptr)) text += "(it failed)";
    return text;
  }

  // The application `gio mime` (a process of its own, reading the folders afresh) names as
  // the default for links of the scheme.
  std::string gio_default_for_scheme() {
    // The two strings need names of their own because envp below points into them until the
    // process has ended.
    const std::string data = "XDG_DATA_HOME=" + folders.data_home;
    const std::string config = "XDG_CONFIG_HOME=" + folders.config_home;
    const gchar* argv[] = {"/usr/bin/gio", "mime", "x-scheme-handler/corvane", nullptr};
    // This is the whole environment of the process, not an addition to the test's own, so the HOME
    // and the desktop settings of the person running the tests do not reach it. The fixed locale
    // keeps the message in English, which the parsing below depends on.
    const gchar* envp[] = {data.c_str(), config.c_str(), "LC_ALL=C.UTF-8", nullptr};
    gchar* out = nullptr;
    const gboolean ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), const_cast<gchar**>(envp),
                     G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    std::string text = ran && out != nullptr ? out : "";
    g_free(out);
    // "Default application for “x-scheme-handler/corvane”: <id>"
    const std::size_t line_end = text.find('\n');
    // Searches backwards from the end of the first line, so the id is what follows the last ": "
    // on it. Without a line feed line_end is npos, and both the search and the substr then reach
    // to the end of the text.
    const std::size_t colon = text.rfind(": ", line_end);
    // Any other answer, or none at all, is reported as no default.
    if (!text.starts_with("Default application") || colon == std::string::npos) return "";
    return text.substr(colon + 2, line_end - colon - 2);
  }

  // GoogleTest builds a new fixture for each test, so each has an empty folder of its own that
  // goes when the fixture does. root stands before folders, and the constructor derives folders
  // from it.
  TempFolder root;
  DesktopFolders folders;
};

TEST_F(Desktop, TheEntryNamesTheBundlesProgramItsIconAndTheScheme) {
  // Written in the test's folder, then named as a bundle under /opt would be.
  DesktopRegistration registration = bundle_at(root.path() / "Corvane.app");
  // The temporary folder's random name would make the expected text differ from run to run. This
  // path also needs no quoting, so Exec shows it bare.
  registration.executable = "/opt/Corvane.app/Contents/MacOS/corvane-desktop";
  EXPECT_EQ(desktop_entry_text(registration),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Corvane\n"
            "Comment=Corvane in a window of its own\n"
            "Exec=/opt/Corvane.app/Contents/MacOS/corvane-desktop %u\n"
            "Icon=com.velmora.desktop\n"
            "Terminal=false\n"
            "Categories=Network;\n"
            "MimeType=x-scheme-handler/corvane;\n"
            "StartupNotify=true\n"
            "StartupWMClass=com.velmora.desktop\n");
}

// Control characters in the configured name and comment are dropped: a desktop entry's
// strings hold none, and a reader trims the leading ones that no escape keeps.
TEST_F(Desktop, TheNameAndCommentKeepNoControlCharacters) {
  DesktopRegistration registration = bundle_at(root.path() / "Corvane.app");
  // The form feed, the byte 1 and the DEL (0x7f) lie at the start and inside the name, and the
  // letters around them must close up to "Corvane".
  registration.name = "\fCor\x01va\x7fne";
  registration.comment = "\vIn a\twindow\nof its own";
  const std::string text = desktop_entry_text(registration);
  EXPECT_NE(text.find("\nName=Corvane\n"), std::string::npos) << text;
  // Tab and line feed are the exceptions: the format has the escapes \t and \n for them, so they
  // stay in escaped form, while the leading vertical tab goes.
  EXPECT_NE(text.find("\nComment=In a\\twindow\\nof its own\n"), std::string::npos) << text;
}

// The folders are shared by all rounds, so from the second place on each registration also has to
// replace an entry that names another path.
TEST_F(Desktop, TheBundleCanLieAnywhere) {
  for (const std::string place : kAwkwardPlaces) {
    SCOPED_TRACE(place);
    const DesktopRegistration registration = bundle_at(root.path() / place / "Corvane.app");
    ASSERT_TRUE(register_with_desktop(registration, folders).ok());
    // A path split at a space, or altered by an escape or a field code, would show up here as a
    // different list.
    const std::vector<std::string> started{registration.executable, kLink};
    EXPECT_EQ(launch_by_the_format(kLink), started);
    // GIO looks for the program named by the Exec line before it expands "%%", so it
    // refuses an entry for a path that holds a "%".
    if (place.find('%') == std::string::npos) {
      EXPECT_EQ(launch_through_gio(kLink), started);
    }
  }
}

TEST_F(Desktop, TheWrittenEntryIsValidWhereverTheBundleLies) {
  for (const std::string place : kAwkwardPlaces) {
    SCOPED_TRACE(place);
    ASSERT_TRUE(
        register_with_desktop(bundle_at(root.path() / place / "Corvane.app"), folders).ok());
    const auto validation = validation_of_entry();
    // Skipping leaves the whole test and not just this round; a missing checker would be missing
    // for the other places too.
    if (!validation) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(*validation, "");
  }
}

TEST_F(Desktop, AnEntryOfAnEarlierVersionIsBroughtUpToDate) {
  // As versions before the comment and the categories wrote it, for the same bundle.
  const DesktopRegistration registration = bundle_at(root.path() / "Corvane.app");
  // The path is the same as in the new entry, so the rewrite has to be caused by the lines that
  // are missing: Comment, Categories and StartupNotify.
  write(entry_file(),
        "[Desktop Entry]\nType=Application\nName=Corvane\nExec=" + registration.executable +
            " %u\nIcon=com.velmora.desktop\nTerminal=false\n"
            "MimeType=x-scheme-handler/corvane;\nStartupWMClass=com.velmora.desktop\n");
  ASSERT_TRUE(register_with_desktop(registration, folders).ok());
  // Compared with the generated text as a whole, so no line of the old entry may be left over or
  // doubled.
  EXPECT_EQ(read(entry_file()), desktop_entry_text(registration));
  EXPECT_EQ(fs::status(entry_file()).permissions(), fs::perms(0644));
  const auto validation = validation_of_entry();
  if (!validation) GTEST_SKIP() << "desktop-file-validate is not installed";
  EXPECT_EQ(*validation, "");
}

TEST_F(Desktop, ExecArgumentsAreQuotedOnlyWhenTheyNeedIt) {
  EXPECT_EQ(exec_argument("/opt/Corvane.app/x"), "/opt/Corvane.app/x");
  // Doubling a percent sign is independent of quoting: this path gets no quotes, but a single "%"
  // would start a field code.
  EXPECT_EQ(exec_argument("/opt/50%/x"), "/opt/50%%/x");
  EXPECT_EQ(exec_argument("/a b/x"), "\"/a b/x\"");
  // Inside the quotes a backslash goes before each of the four characters that stay special there:
  // the double quote, the dollar sign, the backtick and the backslash itself.
  EXPECT_EQ(exec_argument("/a\"b/$x`y\\z"), "\"/a\\\"b/\\$x\\`y\\\\z\"");
  EXPECT_EQ(exec_argument("/a b%"), "\"/a b%%\"");
  // The key file's own escapes come on top: a backslash is four in the file.
  const DesktopRegistration registration{"id", "Name", "/a\\b", {"corvane"}, {}, "", {}};
  // The path holds one backslash. Quoting for Exec makes it two, and the key file's escaping
  // doubles each of these, which gives four; the literal shows eight because C++ escapes them once
  // more.
  EXPECT_NE(desktop_entry_text(registration).find("Exec=\"/a\\\\\\\\b\" %u\n"), std::string::npos);
}

TEST_F(Desktop, RegistrationMakesTheEntryTheDefaultForTheScheme) {
  const DesktopRegistration registration = bundle_at(root.path() / "Corvane.app");
  ASSERT_TRUE(register_with_desktop(registration, folders).ok());

  // There was no file before, so the group header has to be written along with the line.
  EXPECT_EQ(read(mimeapps_file()),
            "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n");
  EXPECT_EQ(read(fs::path(folders.data_home) / "icons/hicolor/32x32/apps/com.velmora.desktop.png"),
            "small icon");
  EXPECT_EQ(
      read(fs::path(folders.data_home) / "icons/hicolor/512x512/apps/com.velmora.desktop.png"),
      "large icon");
  // Nothing else, and nothing outside the two folders.
  EXPECT_EQ(files_below(root.path() / "home"),
            (std::set<std::string>{
                ".config/mimeapps.list", ".local/share/applications/com.velmora.desktop.desktop",
                ".local/share/icons/hicolor/32x32/apps/com.velmora.desktop.png",
                ".local/share/icons/hicolor/512x512/apps/com.velmora.desktop.png"}));

  // GIO, reading the same folders, opens the scheme with it.
  EXPECT_EQ(gio_default_for_scheme(), "com.velmora.desktop.desktop");
}

TEST_F(Desktop, AnUnchangedBundleWritesNothingAMovedOneRewritesItsEntry) {
  const DesktopRegistration first = bundle_at(root.path() / "Downloads/Corvane.app");
  ASSERT_TRUE(register_with_desktop(first, folders).ok());
  // The inodes are taken after the first registration, so they stand for the files the second one
  // must leave in place.
  const ino_t entry = inode(entry_file());
  const ino_t mimeapps = inode(mimeapps_file());
  const fs::path icon =
      fs::path(folders.data_home) / "icons/hicolor/32x32/apps/com.velmora.desktop.png";
  const ino_t icon_inode = inode(icon);

  ASSERT_TRUE(register_with_desktop(first, folders).ok());
  EXPECT_EQ(inode(entry_file()), entry);
  EXPECT_EQ(inode(mimeapps_file()), mimeapps);
  EXPECT_EQ(inode(icon), icon_inode);

  // The bundle really moves, so its old path no longer exists and a stale Exec line could not
  // start anything.
  fs::rename(root.path() / "Downloads", root.path() / "Applications");
  const DesktopRegistration moved = bundle_at(root.path() / "Applications/Corvane.app");
  ASSERT_TRUE(register_with_desktop(moved, folders).ok());
  EXPECT_NE(read(entry_file()).find("Exec=" + moved.executable + " %u\n"), std::string::npos);
  // mimeapps.list names the entry by its file name and not by the bundle's path, so a move gives
  // no reason to touch it.
  EXPECT_EQ(inode(mimeapps_file()), mimeapps);
  EXPECT_EQ(launch_through_gio(kLink), (std::vector<std::string>{moved.executable, kLink}));
}

TEST_F(Desktop, OtherHandlersAndTheUsersChoiceAreLeftAlone) {
  // The scheme already has another program here, next to an unrelated type and a second group. The
  // file must come back byte for byte.
  const std::string chosen =
      "[Default Applications]\n"
      "text/html=firefox-esr.desktop;\n"
      "x-scheme-handler/corvane=other-corvane.desktop;\n"
      "\n"
      "[Added Associations]\n"
      "text/plain=gedit.desktop;\n";
  write(mimeapps_file(), chosen);
  const DesktopRegistration registration = bundle_at(root.path() / "Corvane.app");
  ASSERT_TRUE(register_with_desktop(registration, folders).ok());
  EXPECT_EQ(read(mimeapps_file()), chosen);
  // The entry is still written, so the application is installed for the user without being made
  // the default.
  EXPECT_TRUE(fs::exists(entry_file()));
}

TEST_F(Desktop, ALinkedMimeappsListIsWrittenThroughTheLink) {
  const fs::path real = root.path() / "dotfiles/mimeapps.list";
  write(real, "[Default Applications]\ntext/html=firefox-esr.desktop;\n");
  // create_symlink does not create parent folders, and the fixture has not made the configuration
  // folder.
  fs::create_directories(mimeapps_file().parent_path());
  fs::create_symlink(real, mimeapps_file());
  ASSERT_TRUE(register_with_desktop(bundle_at(root.path() / "Corvane.app"), folders).ok());
  // Renaming a new file over the link's own path would turn it into a plain file and leave the
  // real list in dotfiles without the line.
  EXPECT_TRUE(fs::is_symlink(mimeapps_file()));
  EXPECT_EQ(read(real),
            "[Default Applications]\ntext/html=firefox-esr.desktop;\n"
            "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n");
}

TEST_F(Desktop, AnExistingMimeappsListKeepsItsPermissions) {
  write(mimeapps_file(), "[Default Applications]\ntext/html=firefox-esr.desktop;\n",
        fs::perms(0600));
  ASSERT_TRUE(register_with_desktop(bundle_at(root.path() / "Corvane.app"), folders).ok());
  // Shows that the file was really changed; otherwise the unchanged mode checked next would prove
  // nothing.
  EXPECT_NE(read(mimeapps_file()).find("x-scheme-handler/corvane="), std::string::npos);
  EXPECT_EQ(fs::status(mimeapps_file()).permissions(), fs::perms(0600));
  // The user's private mode belongs to the existing list and must not carry over to the entry,
  // which is a new file.
  EXPECT_EQ(fs::status(entry_file()).permissions(), fs::perms(0644));
}

TEST_F(Desktop, APathThatIsNotUtf8IsRefusedAndNothingIsWritten) {
  // Three ways to break UTF-8: a byte that announces a longer sequence with no continuation after
  // it, two bytes that UTF-8 does not use at all, and the first two of the three bytes of a
  // snowman (E2 98 83).
  for (const char* place : {"caf\xE9", "\xFF\xFE", "half \xE2\x98"}) {
    // PrintToString writes the invalid bytes as escapes, so the trace stays readable in the test's
    // output.
    SCOPED_TRACE(::testing::PrintToString(std::string(place)));
    const DesktopRegistration registration = bundle_at(root.path() / place / "Corvane.app");
    const Status status = register_with_desktop(registration, folders);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("not UTF-8"), std::string::npos)
        << status.error().message;
    // Not even a folder may appear, so the path has to be checked before the first write.
    EXPECT_FALSE(fs::exists(root.path() / "home"));
  }
}

TEST_F(Desktop, FailuresAreReportedNotThrown) {
  // The configuration folder is a file: nothing can be written below it.
  write(folders.config_home, "not a folder");
  auto status = register_with_desktop(bundle_at(root.path() / "Corvane.app"), folders);
  ASSERT_FALSE(status.ok());
  // The message has to name the folder, so that the reader can tell which path could not be used.
  EXPECT_NE(status.error().message.find(folders.config_home), std::string::npos)
      << status.error().message;
}

struct MimeappsCase {
  const char* what;
  // A std::string rather than a C string, because one case holds a NUL. Its length is given there
  // as 52: 23 for the group line, 25 for the key with its equals sign, then the NUL, "a", ";" and
  // the line feed.
  std::string before;
  std::string after;
  const char* seen;  // the default GLib's key-file reader finds in `after`
};

constexpr const char* kOurs = "com.velmora.desktop.desktop";

// The first application GLib's key-file reader (as GIO reads mimeapps.list) finds named
// for the scheme: "" for none, "unreadable" when it refuses the file.
std::string default_seen_by_glib(const std::string& mimeapps) {
  GKeyFile* file = g_key_file_new();
  // Stays as it is when the load fails; otherwise it is cleared, so that "" can mean a readable
  // file without a default.
  std::string seen = "unreadable";
  if (g_key_file_load_from_data(file, mimeapps.data(), mimeapps.size(), G_KEY_FILE_NONE, nullptr)) {
    seen.clear();
    gchar** list = g_key_file_get_string_list(file, "Default Applications",
                                              "x-scheme-handler/corvane", nullptr, nullptr);
    // Empty items are passed over, so ";other.desktop;" gives "other.desktop". The list is null
    // when the group or the key is missing, and the loop then does not run.
    for (gchar** item = list; item != nullptr && *item != nullptr && seen.empty(); ++item) {
      seen = *item;
    }
    g_strfreev(list);
  }
  g_key_file_free(file);
  return seen;
}

TEST(Mimeapps, OnlyTheSchemesOwnLineIsAddedOrFilledIn) {
  // Where before and after are equal, the line that counts already names a program, ours or
  // another. In the other cases our id has to be added at the end of the group or filled into the
  // lines that name nothing.
  const MimeappsCase cases[] = {
      {"no file yet", "",
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n", kOurs},
      {"no defaults group", "[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"after the group's last entry, before the blank line and the next group",
       "[Default Applications]\ntext/html=a.desktop;\n\n[Added Associations]\nb=c;\n",
       "[Default Applications]\ntext/html=a.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n\n[Added Associations]\nb=c;\n",
       kOurs},
      {"a last line without its line feed", "[Default Applications]\ntext/html=a.desktop;",
       "[Default Applications]\ntext/html=a.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"an unended last line read as it will be written (its carriage return then dropped)",
       "[Default Applications]\ntext/html=a.desktop;\n[Other]\r",
       "[Default Applications]\ntext/html=a.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n[Other]\r\n",
       kOurs},
      {"comments and line ends stay",
       "# mine\r\n[Default Applications]\r\ntext/html=a.desktop;\r\n",
       "# mine\r\n[Default Applications]\r\ntext/html=a.desktop;\r\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"a line that names nothing is filled in",
       "[Default Applications]\nx-scheme-handler/corvane=\ntext/html=a.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n"
       "text/html=a.desktop;\n",
       kOurs},
      {"a list whose first item is empty",
       "[Default Applications]\nx-scheme-handler/corvane=;other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane=;other.desktop;\n", "other.desktop"},
      {"already ours",
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n", kOurs},
      {"another program's choice",
       "[Default Applications]\nx-scheme-handler/corvane = other.desktop;mine.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane = other.desktop;mine.desktop;\n",
       "other.desktop"},
      {"the type elsewhere is not a default",
       "[Added Associations]\nx-scheme-handler/corvane=other.desktop;\n",
       "[Added Associations]\nx-scheme-handler/corvane=other.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"a similar type is another type",
       "[Default Applications]\nx-scheme-handler/corvane2=other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane2=other.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      // White space is GLib's: a form feed hides nothing from it, a vertical tab is text.
      {"a vertical tab before the key",
       "[Default Applications]\n\vx-scheme-handler/corvane=other.desktop;\n",
       "[Default Applications]\n\vx-scheme-handler/corvane=other.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"a form feed before the equals sign",
       "[Default Applications]\nx-scheme-handler/corvane\f=\fother.desktop;\n",
       "[Default Applications]\nx-scheme-handler/corvane\f=\fother.desktop;\n", "other.desktop"},
      {"a form feed before the group",
       "\f[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n",
       "\f[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n", "other.desktop"},
      {"a NUL ends the line",
       std::string("[Default Applications]\nx-scheme-handler/corvane=\0a;\n", 52),
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n", kOurs},
      // Of a line given twice, GLib reads the last, in one group of that name or in two.
      {"two lines that name nothing",
       "[Default Applications]\nx-scheme-handler/corvane=\ntext/html=a.desktop;\n"
       "x-scheme-handler/corvane=;\n",
       "[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n"
       "text/html=a.desktop;\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"a choice that a later empty line hides",
       "[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n"
       "x-scheme-handler/corvane=\n",
       "[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n"
       "x-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
      {"a choice after an empty line",
       "[Default "
       "Applications]\nx-scheme-handler/corvane=\nx-scheme-handler/corvane=other.desktop;\n",
       "[Default "
       "Applications]\nx-scheme-handler/corvane=\nx-scheme-handler/corvane=other.desktop;\n",
       "other.desktop"},
      {"an empty line in a second group of the name",
       "[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n[Added Associations]\n"
       "b=c;\n[Default Applications]\nx-scheme-handler/corvane=\n",
       "[Default Applications]\nx-scheme-handler/corvane=other.desktop;\n[Added Associations]\n"
       "b=c;\n[Default Applications]\nx-scheme-handler/corvane=com.velmora.desktop.desktop;\n",
       kOurs},
  };
  for (const MimeappsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after =
        mimeapps_with_default(c.before, "x-scheme-handler/corvane", "com.velmora.desktop.desktop");
    // The text is compared exactly, so line ends, comments and the order of the user's own lines
    // count as well.
    EXPECT_EQ(after, c.after);
    // Reads the result back with GLib, which also tests the expected texts above: they must mean
    // to GLib what the case says they mean.
    EXPECT_EQ(default_seen_by_glib(after), c.seen);
  }
}

TEST(DesktopFoldersFromTheEnvironment, FollowTheBaseDirectoryRules) {
  // For the three inputs nullptr means that the variable is not set, which is a different case
  // from the empty string.
  struct Case {
    const char* home;
    const char* data;
    const char* config;
    const char* want_data;  // nullptr: no folders
    const char* want_config;
  };
  // An empty or relative XDG value counts as not set and falls back to HOME. HOME may be missing
  // only if both XDG values are usable: with "/d" alone, the configuration folder has nothing to
  // fall back on and the call fails.
  const Case cases[] = {
      {"/h", nullptr, nullptr, "/h/.local/share", "/h/.config"},
      {"/h", "/d", "/c", "/d", "/c"},
      {"/h", "", "relative", "/h/.local/share", "/h/.config"},
      {nullptr, "/d", "/c", "/d", "/c"},
      {nullptr, "/d", nullptr, nullptr, nullptr},
      {"relative", nullptr, nullptr, nullptr, nullptr},
  };
  // setenv takes no null value, so an absent variable has to be removed. The 1 makes it overwrite
  // what an earlier case or the environment had set.
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  // Each round sets or removes all three variables, so no case inherits a value from the one
  // before.
  for (const Case& c : cases) {
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.data);
    set("XDG_CONFIG_HOME", c.config);
    auto folders = user_desktop_folders();
    ASSERT_EQ(folders.ok(), c.want_data != nullptr) << (c.home ? c.home : "(no home)");
    // An expected failure holds no folders to look at, so the comparisons below are left out.
    if (!folders) continue;
    EXPECT_EQ(folders->data_home, c.want_data);
    EXPECT_EQ(folders->config_home, c.want_config);
  }
}

}  // namespace
}  // namespace corvane::desktop_registration
