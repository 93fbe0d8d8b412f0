// What the installer accepts as a new bundle: the Info.plist it reads, the shape of the
// package (one top-level folder holding this program's bundle), and the permission bits
// the new bundle ends up with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bundle_test_support.h"
#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/install.h"

namespace corvane::bundle {
namespace {

using namespace corvane::bundle::testing;
namespace fs = std::filesystem;

// Built from the library's own identifier, so the tables below compare with what the installer
// requires instead of a second spelling. It appears both as an expected plist value and inside the
// refusal text expected for a foreign bundle.
const std::string kId(program_bundle_identifier());

// The Info.plist that the program's build writes into its bundle reads, and carries the
// identifier that the installer and the helper insist on.
TEST(InfoPlist, TheBuildsOwnInfoPlistReads) {
  // The path is a macro that must be defined when the test is compiled, so this test depends on
  // the build having written that plist first. The assertion on the stream keeps a file that
  // cannot be opened from showing up as a parse error on empty text.
  std::ifstream in(CORVANE_BUILT_INFO_PLIST);
  ASSERT_TRUE(in) << CORVANE_BUILT_INFO_PLIST;
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function named `xml`. Stream buffer iterators copy the bytes as they are, white space
  // included.
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto plist = parse_info_plist(xml);
  ASSERT_TRUE(plist) << plist.error().message;
  EXPECT_EQ(plist->string(kBundleIdentifierKey), kId);
  EXPECT_EQ(plist->string(kBundleExecutableKey), "corvane-desktop");
}

// Puts `body` unescaped inside the top dictionary, so cases can pass broken markup. The text in
// front of `body` is 61 characters long: 39 for the declaration and its line feed, 22 for the
// plist tag and its own. The "truncated" case below depends on that: its first 60 characters end
// right after `<plist version="1.0">`, before any dictionary opens.
std::string plist_with(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
         "</dict>\n</plist>\n";
}

// Covers what the reader gets out of a plist and which structures it refuses. Only keys of the top
// dictionary count: the case with every value kind holds a nested CFBundleIdentifier of "nested"
// and still expects "a.b". A key given twice is an error even when the second value is of another
// kind, so neither value can silently win.
TEST(InfoPlist, Reading) {
  const struct {
    const char* name;
    std::string xml;
    std::string identifier;  // expected CFBundleIdentifier; "<error>" when reading fails
    // An empty name here means that the executable is not checked, so only cases that care about
    // it fill it in.
    std::string executable = "";
  } cases[] = {
      {"as the build writes it", program_info_plist("7.0.3", "corvane-desktop"), kId,
       "corvane-desktop"},
      {"without declaration and document type",
       "<plist><dict><key>CFBundleIdentifier</key><string>a.b</string></dict></plist>", "a.b"},
      {"every value kind beside the strings",
       plist_with("<key>A</key><true/><key>B</key><false/><key>C</key><integer>7</integer>"
                  "<key>D</key><real>1.5</real><key>E</key><date>2024-05-01T00:00:00Z</date>"
                  "<key>F</key><data>AAEC</data><key>G</key><array/><key>H</key><dict/>"
                  "<key>I</key><dict><key>CFBundleIdentifier</key><string>nested</string></dict>"
                  "<key>CFBundleIdentifier</key><string>a.b</string>"),
       "a.b"},
      {"references", plist_with("<key>CFBundleIdentifier</key><string>a&amp;b&#x41;&#66;</string>"),
       "a&bAB"},
      {"empty string", plist_with("<key>CFBundleIdentifier</key><string/>"), ""},
      {"key given twice",
       plist_with("<key>CFBundleIdentifier</key><string>a.b</string>"
                  "<key>CFBundleIdentifier</key><string>c.d</string>"),
       "<error>"},
      {"key twice with another value kind",
       plist_with("<key>CFBundleIdentifier</key><string>a.b</string>"
                  "<key>CFBundleIdentifier</key><array/>"),
       "<error>"},
      {"comment", plist_with("<!-- x --><key>CFBundleIdentifier</key><string>a.b</string>"),
       "<error>"},
      {"unknown entity", plist_with("<key>CFBundleIdentifier</key><string>&ext;</string>"),
       "<error>"},
      {"internal document type subset",
       "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict></dict></plist>", "<error>"},
      {"unknown value", plist_with("<key>A</key><thing/>"), "<error>"},
      {"value without key", plist_with("<string>a.b</string>"), "<error>"},
      {"key without value", plist_with("<key>A</key>"), "<error>"},
      {"unclosed string", plist_with("<key>CFBundleIdentifier</key><string>a.b</dict>"), "<error>"},
      {"text between values", plist_with("x<key>A</key><string>b</string>"), "<error>"},
      {"text after the plist", plist_with("") + "more", "<error>"},
      {"truncated", plist_with("<key>A</key><string>b</string>").substr(0, 60), "<error>"},
      {"top value not a dictionary", "<plist><array/></plist>", "<error>"},
      {"not XML", "{\"CFBundleIdentifier\": \"a.b\"}", "<error>"},
      {"empty", "", "<error>"},
      {"nested too deeply",
       plist_with("<key>A</key>" +
                  [] {
                    // The hundred arrays are opened and closed in balance, so depth is the only
                    // thing wrong with this document. An unbalanced one would be refused whatever
                    // the depth limit is.
                    std::string deep;
                    for (int i = 0; i < 100; ++i) deep += "<array>";
                    for (int i = 0; i < 100; ++i) deep += "</array>";
                    return deep;
                  }()),
       "<error>"},
  };
  for (const auto& c : cases) {
    auto plist = parse_info_plist(c.xml);
    if (c.identifier == "<error>") {
      // An assertion and not an expectation, because the next line reads `error()`, which needs a
      // failed result. It ends the whole test, so the cases after a failing one do not run.
      ASSERT_FALSE(plist) << c.name;
      // A refusal has to mention Info.plist, so that whoever reads the message can tell which file
      // was at fault.
      EXPECT_NE(plist.error().message.find("Info.plist"), std::string::npos) << c.name;
      continue;
    }
    ASSERT_TRUE(plist) << c.name << ": " << plist.error().message;
    EXPECT_EQ(plist->string(kBundleIdentifierKey).value_or("<none>"), c.identifier) << c.name;
    if (!c.executable.empty()) {
      EXPECT_EQ(plist->string(kBundleExecutableKey).value_or("<none>"), c.executable) << c.name;
    }
  }
}

// What XML 1.0 says of a document holds for the reader, so that another XML reader of the
// same file never finds other values in it, or none: it reads what XML reads, as XML reads
// it, and refuses what XML refuses.
TEST(InfoPlist, ReadsAsXmlReads) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Stops after the key and leaves the dictionary and the plist open. Cases that vary the
  // declaration or the document type add the value and the closing tags themselves, and can put
  // anything in front.
  const std::string body = "<plist version=\"1.0\">\n<dict>\n<key>CFBundleIdentifier</key>";
  // `xml_text` goes in unescaped, as it would stand in the file, so a case can hold raw control
  // bytes, character references or "]]>".
  const auto identifier = [](const std::string& xml_text) {
    return plist_with("<key>CFBundleIdentifier</key><string>" + xml_text + "</string>");
  };
  // Places the element under another key ahead of the identifier. A case that expects "a.b"
  // therefore shows that the reader accepted the element and also found its way to the entry after
  // it.
  const auto value = [](const std::string& element) {
    return plist_with("<key>A</key>" + element +
                      "<key>CFBundleIdentifier</key><string>a.b</string>");
  };
  // Two literals need their odd form. The NUL case passes the length 49, since a string built from
  // the bare literal would end at the NUL. The control character is split from "b" because `\x01b`
  // would be read as one escape, 0x1B. For line ends, `\r\n` becomes one line feed and a lone `\r`
  // one, while `\n\r` becomes two. The integer limits are tried on both sides:
  // 18446744073709551615 (2^64-1) is read and one more is refused, just as -2^63 is read and one
  // less is refused.
  const struct {
    const char* name;
    std::string xml;
    std::string identifier;  // "<error>" when reading fails
  } cases[] = {
      // Characters XML does not allow, written or referred to.
      {"a NUL in the executable's name",
       plist_with(std::string("<key>CFBundleExecutable</key><string>a\0b</string>", 49)),
       "<error>"},
      {"a control character",
       identifier("a\x01"
                  "b"),
       "<error>"},
      {"an escape character", identifier("a\x1b[0m"), "<error>"},
      {"U+FFFF", identifier("a\xEF\xBF\xBF"), "<error>"},
      {"a reference to U+0001", identifier("a&#1;"), "<error>"},
      {"a reference to U+001F", identifier("&#x1F;"), "<error>"},
      {"a reference to NUL", identifier("&#0;"), "<error>"},
      {"a reference to U+FFFE", identifier("&#xFFFE;"), "<error>"},
      {"a reference to a surrogate", identifier("&#xD800;"), "<error>"},
      {"a reference beyond Unicode", identifier("&#x110000;"), "<error>"},
      {"a reference with a capital X", identifier("&#X41;"), "<error>"},
      {"text that is not UTF-8", identifier("caf\xE9"), "<error>"},
      {"tab, line feed and references to them", identifier("a\tb&#9;&#10;&#13;"), "a\tb\t\n\r"},
      {"references with leading zeros", identifier("&#x0041;&#00066;"), "AB"},
      // Line ends are read as one line feed; a reference to a carriage return stays one.
      {"line ends", identifier("a\r\nb\rc\n\rd&#13;"), "a\nb\nc\n\nd\r"},
      // The declaration, the encoding and the document type.
      {"a declared encoding other than UTF-8",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body +
           "<string>a.b</string></dict></plist>",
       "<error>"},
      {"the encoding written in lower case",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?>" + body +
           "<string>a.b</string></dict></plist>",
       "a.b"},
      {"a byte order mark",
       "\xEF\xBB\xBF" + declaration + body + "<string>a.b</string></dict></plist>", "a.b"},
      {"a declaration after white space",
       "\n" + declaration + body + "<string>a.b</string></dict></plist>", "<error>"},
      {"a declaration without a version",
       "<?xml encoding=\"UTF-8\"?>" + body + "<string>a.b</string></dict></plist>", "<error>"},
      {"a declaration of another version",
       "<?xml version=\"2.0\"?>" + body + "<string>a.b</string></dict></plist>", "<error>"},
      {"a declaration of something else",
       "<?xml version=\"1.0\" colour=\"blue\"?>" + body + "<string>a.b</string></dict></plist>",
       "<error>"},
      {"a declaration with a malformed standalone",
       "<?xml version=\"1.0\" standalone=\"maybe\"?>" + body +
           "<string>a.b</string></dict></plist>",
       "<error>"},
      {"a system document type",
       declaration + "<!DOCTYPE plist SYSTEM \"plist.dtd\">" + body +
           "<string>a.b</string></dict></plist>",
       "a.b"},
      {"a document type without a name",
       declaration + "<!DOCTYPE>" + body + "<string>a.b</string></dict></plist>", "<error>"},
      {"a public document type without its system identifier",
       declaration + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\">" + body +
           "<string>a.b</string></dict></plist>",
       "<error>"},
      {"a public identifier with a character it may not hold",
       declaration + "<!DOCTYPE plist PUBLIC \"a{b\" \"x.dtd\">" + body +
           "<string>a.b</string></dict></plist>",
       "<error>"},
      {"a document type with an unknown word",
       declaration + "<!DOCTYPE plist LOCAL \"x.dtd\">" + body +
           "<string>a.b</string></dict></plist>",
       "<error>"},
      // Tags and text.
      {"attributes without white space between them",
       "<plist version=\"1.0\"a=\"b\"><dict><key>CFBundleIdentifier</key><string>a.b</string>"
       "</dict></plist>",
       "<error>"},
      {"an attribute given twice",
       "<plist a=\"1\" a=\"2\"><dict><key>CFBundleIdentifier</key><string>a.b</string></dict>"
       "</plist>",
       "<error>"},
      {"an attribute name that starts with a digit",
       "<plist 1a=\"x\"><dict><key>CFBundleIdentifier</key><string>a.b</string></dict></plist>",
       "<error>"},
      {"\"]]>\" in text", identifier("a]]>b"), "<error>"},
      {"\"]]\" and \">\" apart in text", identifier("a]]b>"), "a]]b>"},
      // Integers.
      {"an integer that is letters", value("<integer>abc</integer>"), "<error>"},
      {"an empty integer", value("<integer></integer>"), "<error>"},
      {"an empty integer element", value("<integer/>"), "<error>"},
      {"two numbers", value("<integer>1 2</integer>"), "<error>"},
      {"a fraction", value("<integer>1.5</integer>"), "<error>"},
      {"a sign alone", value("<integer>-</integer>"), "<error>"},
      {"\"0x\" alone", value("<integer>0x</integer>"), "<error>"},
      {"above 64 bits", value("<integer>18446744073709551616</integer>"), "<error>"},
      {"below -2^63", value("<integer>-9223372036854775809</integer>"), "<error>"},
      {"integers of every form",
       value("<array><integer>7</integer><integer> -7 </integer><integer>+3</integer>"
             "<integer>0x1F</integer><integer>18446744073709551615</integer>"
             "<integer>-9223372036854775808</integer></array>"),
       "a.b"},
  };
  for (const auto& c : cases) {
    auto plist = parse_info_plist(c.xml);
    if (c.identifier == "<error>") {
      // An expectation is enough here, as nothing is read from the result afterwards, and the
      // remaining cases still run.
      EXPECT_FALSE(plist) << c.name;
      continue;
    }
    // Reports the case and moves on instead of asserting, so that one wrong case does not hide the
    // others. The `continue` is needed, because the comparison below reads a value that a failed
    // result does not hold.
    if (!plist) {
      ADD_FAILURE() << c.name << ": " << plist.error().message;
      continue;
    }
    EXPECT_EQ(plist->string(kBundleIdentifierKey).value_or("<none>"), c.identifier) << c.name;
  }
}

// Passed as the installer's privileged step where the sandbox should need none. Returning an error
// alone could pass for an ordinary refusal in the cases that expect one, so the call also records
// a test failure of its own.
Status no_privileged_step(const MemoryFile&) {
  ADD_FAILURE() << "no privileged step expected";
  return make_error("unexpected");
}

// Counts the direct children only, not what lies below them. A default-made iterator marks the
// end. Anything an install leaves beside the bundle raises the count, so the comparison with 1 or
// 2 also catches leftover working files.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A package of a bundle whose Contents/MacOS/<executable> prints `version`.
std::vector<ArchiveEntry> app_entries(const std::string& top = "Corvane.app",
                                      const std::string& plist = program_info_plist("new"),
                                      const std::string& executable = "corvane",
                                      mode_t executable_mode = 0755) {
  // The entry of the top-level folder has to stay first: the last test of this file removes it by
  // erasing the first element. `executable` names only the packed file, while the name the bundle
  // declares comes from `plist`. A case that renames the executable therefore passes both, and one
  // that passes only a plist with another name makes the two disagree.
  return {
      folder(top + "/"),
      folder(top + "/Contents/"),
      folder(top + "/Contents/MacOS/"),
      file(top + "/Contents/MacOS/" + executable, "#!/bin/sh\necho new\n", executable_mode),
      file(top + "/Contents/Info.plist", plist),
  };
}

// Appends the extra entries in the order given, through a fold over the comma operator. `entries`
// is taken by value, so a list held by the caller stays as it was.
template <typename... More>
std::vector<ArchiveEntry> plus(std::vector<ArchiveEntry> entries, More... more) {
  (entries.push_back(std::move(more)), ...);
  // Returning a parameter that was taken by value moves it, so the list is not copied again here.
  return entries;
}

// Each package is installed over a working old bundle. The accepted ones show that the name of the
// packed top-level folder does not matter ("Corvane-7.0.3.app" still lands at the installed path),
// that a leading "./" does not count as a folder of its own, and that the executable may change
// its name as long as the plist names the packed file.
TEST(PackageShape, OnlyThisProgramsBundleTakesThePlace) {
  // Matching a part of the message ties a refusal to its reason: a package turned away by a
  // different check fails the case unless that message happens to hold the same words. The links
  // to good files are there because following them would find valid content, so the entry itself
  // has to be looked at.
  const struct {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string error;  // a part of the refusal; empty when the package installs
  } cases[] = {
      {"this program's bundle", app_entries(), ""},
      {"top-level folder of another name", app_entries("Corvane-7.0.3.app"), ""},
      {"entries under ./", plus(app_entries("./Corvane.app"), folder("./")), ""},
      {"another executable name",
       app_entries("Corvane.app", program_info_plist("new", "corvane-next"), "corvane-next"), ""},
      {"a loose top-level file beside the folder", plus(app_entries(), file("README", "x")),
       "exactly one top-level folder"},
      {"two top-level folders", plus(app_entries(), folder("Other.app/"), file("Other.app/x", "x")),
       "exactly one top-level folder"},
      {"a single top-level file", {file("Corvane.app", "x")}, "a file at its top level"},
      {"no entries at all", {}, "Contents"},
      {"no Info.plist",
       {folder("Corvane.app/"), file("Corvane.app/Contents/MacOS/corvane", "x", 0755)},
       "Contents/Info.plist"},
      {"another bundle identifier",
       app_entries("Corvane.app", info_plist("com.example.other", "corvane", "new")),
       "\"com.example.other\" instead of \"" + kId + "\""},
      {"no bundle identifier",
       app_entries(
           "Corvane.app",
           "<plist><dict><key>CFBundleExecutable</key><string>corvane</string></dict></plist>"),
       "no bundle identifier"},
      {"Info.plist that is not a property list", app_entries("Corvane.app", "<plist>new</plist>"),
       "Info.plist"},
      {"Info.plist as a link to a good one",
       {folder("Corvane.app/"), file("Corvane.app/Contents/MacOS/corvane", "x", 0755),
        file("Corvane.app/Contents/Resources/real.plist", program_info_plist("new")),
        symlink("Corvane.app/Contents/Info.plist", "Resources/real.plist")},
       "Contents/Info.plist"},
      {"Contents as a link",
       plus(std::vector<ArchiveEntry>{folder("Corvane.app/")},
            file("Corvane.app/Real/MacOS/corvane", "x", 0755),
            file("Corvane.app/Real/Info.plist", program_info_plist("new")),
            symlink("Corvane.app/Contents", "Real")),
       "Contents"},
      {"no executable",
       {folder("Corvane.app/"), file("Corvane.app/Contents/Info.plist", program_info_plist("new"))},
       "Contents/MacOS/corvane cannot be read"},
      {"executable without execute permission",
       app_entries("Corvane.app", program_info_plist("new"), "corvane", 0644),
       "Contents/MacOS/corvane is not executable"},
      {"executable as a folder",
       {folder("Corvane.app/"), file("Corvane.app/Contents/Info.plist", program_info_plist("new")),
        folder("Corvane.app/Contents/MacOS/corvane/")},
       "not a regular file"},
      {"executable as a link",
       {folder("Corvane.app/"), file("Corvane.app/Contents/Info.plist", program_info_plist("new")),
        file("Corvane.app/Contents/MacOS/real", "x", 0755),
        symlink("Corvane.app/Contents/MacOS/corvane", "real")},
       "not a regular file"},
      {"executable name with a folder",
       app_entries("Corvane.app", program_info_plist("new", "../Info.plist")),
       "is not a file name"},
      {"executable name with a line break",
       app_entries("Corvane.app", program_info_plist("new", "corvane\n")),
       "holds a control character"},
      {"no executable name",
       app_entries("Corvane.app", "<plist><dict><key>CFBundleIdentifier</key><string>" + kId +
                                      "</string></dict></plist>"),
       "names no executable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sandbox for each case, because the entry count below takes for granted that the old
    // bundle is alone at the start. A successful install ends with 2 entries and a refused one
    // with 1, which would not hold if a kept bundle were left over from the case before.
    Sandbox sandbox;
    const fs::path bundle = sandbox.path() / "Corvane.app";
    write_bundle(bundle, "old");
    // Taken before the install, so that a refusal can be checked against the exact earlier state
    // and not just by whether a bundle is still there.
    const TreeSnapshot before = snapshot(bundle);
    const Status installed = install_bytes(bundle, make_package(c.entries), no_privileged_step);
    // The bundle, and the one it replaced when it was replaced.
    EXPECT_EQ(entries_in(sandbox.path()), c.error.empty() ? 2u : 1u);
    if (c.error.empty()) {
      ASSERT_TRUE(installed) << installed.error().message;
      // The plist is read back from the installed bundle, and the program to run is looked up in
      // it. A fixed name would not do, since one accepted package calls its executable
      // "corvane-next".
      auto plist = read_info_plist(bundle);
      ASSERT_TRUE(plist) << plist.error().message;
      EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" /
                                plist->string(kBundleExecutableKey).value_or("?")),
                "new\n");
      continue;
    }
    // Has to stop the test when the install went through, because `error()` is read next.
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find(c.error), std::string::npos)
        << installed.error().message;
    // A refusal must leave the installed bundle as it was. Running it afterwards shows that the
    // old version still starts and prints its own text.
    EXPECT_EQ(snapshot(bundle), before);
    EXPECT_EQ(run_and_capture(bundle / "Contents" / "MacOS" / "corvane"), "old\n");
  }
}

// Uses `lstat`, so a link would report its own mode and not its target's. The mask 07777 keeps the
// set-id and sticky bits along with the nine permission bits. With 0777 instead, a file still at
// 06755 would look like 0755 and the "set-id" case would pass wrongly.
mode_t mode_of(const fs::path& path) {
  // Starts zeroed because the result of `lstat` is not looked at. A path that is missing then
  // gives mode 0, which equals none of the installed modes expected in the table.
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// No file or folder of the new bundle is writable by group or others, whatever modes the
// archive carries; the owner's bits and the read and execute bits stay as packed.
TEST(PackageModes, NobodyButTheOwnerWrites) {
  // In these rows the installed mode is the packed one masked with 0755. So 0664 becomes 0644,
  // 0060 becomes 0040 (group read stays, group write goes), and 01777 and 06777 both become 0755,
  // losing the sticky and set-id bits as well. Modes without any of the removed bits, such as 0555
  // and 0700, come through unchanged and are not widened.
  const struct {
    std::string path;  // below Corvane.app/; "" for the top-level folder
    bool is_folder;
    mode_t packed;
    mode_t installed;
  } cases[] = {
      {"", true, 0777, 0755},
      {"Contents/", true, 0775, 0755},
      {"Contents/Resources/", true, 01777, 0755},
      {"Contents/Resources/private/", true, 0700, 0700},
      {"Contents/Resources/read-only/", true, 0555, 0555},
      {"Contents/Resources/group-writable.txt", false, 0664, 0644},
      {"Contents/Resources/everyone-writes.txt", false, 0666, 0644},
      {"Contents/Resources/everyone-runs", false, 0777, 0755},
      {"Contents/Resources/set-id", false, 06777, 0755},
      {"Contents/Resources/read-only.txt", false, 0444, 0444},
      {"Contents/Resources/private.txt", false, 0600, 0600},
      {"Contents/Resources/group-only.txt", false, 0060, 0040},
  };
  // The least that the installer accepts as this program's bundle, so that the rows added below
  // are judged by their modes alone. The executable and the plist are packed as writable by
  // everyone too, and are checked separately after the install.
  std::vector<ArchiveEntry> entries = {
      folder("Corvane.app/Contents/MacOS/"),
      file("Corvane.app/Contents/MacOS/corvane", "#!/bin/sh\necho new\n", 0777),
      file("Corvane.app/Contents/Info.plist", program_info_plist("new"), 0666),
      // A folder that no entry of its own describes.
      file("Corvane.app/Contents/Implicit/file", "x", 0644),
  };
  for (const auto& c : cases) {
    const std::string path = "Corvane.app/" + c.path;
    // Inserting at the front puts the table into the list in reverse. Files thus stand before the
    // entry of the folder that holds them, and the top-level folder comes after everything listed
    // below it in the table. The packed folder modes must take effect even so, including 0555 and
    // 0700.
    entries.insert(entries.begin(),
                   c.is_folder ? folder(path, c.packed) : file(path, "x", c.packed));
  }
  Sandbox sandbox;
  const fs::path bundle = sandbox.path() / "Corvane.app";
  write_bundle(bundle, "old");
  const Status installed = install_bytes(bundle, make_package(entries), no_privileged_step);
  // Without an installed bundle the modes read below would be those of the old one, so the test
  // stops here on failure.
  ASSERT_TRUE(installed) << installed.error().message;
  for (const auto& c : cases) {
    EXPECT_EQ(mode_of(bundle / c.path), c.installed)
        << c.path << " packed " << std::oct << c.packed;
  }
  // Packed as 0777 and 0666, these two lose only the write bits of group and others. The Implicit
  // folder has no packed mode to start from, and is expected at 0755.
  EXPECT_EQ(mode_of(bundle / "Contents" / "MacOS" / "corvane"), 0755u);
  EXPECT_EQ(mode_of(bundle / "Contents" / "Info.plist"), 0644u);
  EXPECT_EQ(mode_of(bundle / "Contents" / "Implicit"), 0755u);
  // Nothing anywhere in the new bundle is writable by group or others.
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
    // Links are passed over because `mode_of` would report the link's own mode, which on Linux is
    // 0777 whatever it points to and says nothing about who can write the target.
    if (entry.is_symlink()) continue;
    // The iterator yields what is inside the bundle but not the bundle folder itself. That one is
    // covered by the table row with the empty path.
    EXPECT_EQ(mode_of(entry.path()) & 0022, 0u) << entry.path();
  }
}

// Without a top-level folder entry the new bundle keeps the installed one's mode, less
// group and other write.
TEST(PackageModes, InstalledBundleModeWithoutWritableBits) {
  Sandbox sandbox;
  const fs::path bundle = sandbox.path() / "Corvane.app";
  write_bundle(bundle, "old");
  // The old bundle is opened to everyone on purpose. At a mode without group and other write,
  // copying it unchanged would give the same result as removing those bits.
  fs::permissions(bundle, fs::perms(0777));
  auto entries = app_entries();
  // Drops the entry of the top-level folder, which `app_entries` lists first. The archive then
  // says nothing about that folder's mode, and the paths of the other entries alone imply that it
  // exists.
  entries.erase(entries.begin());
  const Status installed = install_bytes(bundle, make_package(entries), no_privileged_step);
  ASSERT_TRUE(installed) << installed.error().message;
  // 0777 less the write bits of group and others (0022) is 0755.
  EXPECT_EQ(mode_of(bundle), 0755u);
}

}  // namespace
}  // namespace corvane::bundle
