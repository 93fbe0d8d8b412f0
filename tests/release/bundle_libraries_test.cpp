// The application bundle names only shared libraries whose sonames stay put across
// distribution releases (stable_libraries.cpp), so that it starts on the next ones too.
// Bundle.NeedsOnlyStableLibraries reads the bundle named by CORVANE_TESTED_BUNDLE (ctest
// runs it on the release build's bundle and on this build's); the other tests hold the ELF
// reader and the list.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "elf_needed.h"
#include "stable_libraries.h"

namespace corvane::release_testing {
namespace {

namespace fs = std::filesystem;

// Only the presence of CI counts, not its value, so even an empty CI turns a skip into a failure.
// Tests call this when a tool or bundle is absent, so that a CI run cannot pass without having
// checked anything.
bool missing_fails() {
  return std::getenv("CI") != nullptr;
}

// --- The list ------------------------------------------------------------------------

TEST(StableLibraries, TableOfSonames) {
  // The false rows matter as much as the true ones. "libc.so.6.1" would pass a prefix match and
  // "xlibc.so.6" a match anywhere in the name, so together they hold the patterns to the whole
  // soname. The two ld-linux names are covered by one glob in the list.
  const struct {
    const char* soname;
    bool stable;
  } cases[] = {
      {"libc.so.6", true},
      {"libm.so.6", true},
      {"ld-linux-x86-64.so.2", true},
      {"ld-linux-aarch64.so.1", true},
      {"libstdc++.so.6", true},
      {"libgcc_s.so.1", true},
      {"libgtk-3.so.0", true},
      {"libgdk-3.so.0", true},
      {"libwebkit2gtk-4.1.so.0", true},
      {"libjavascriptcoregtk-4.1.so.0", true},
      {"libsoup-3.0.so.0", true},
      {"libglib-2.0.so.0", true},
      {"libgobject-2.0.so.0", true},
      {"libgio-2.0.so.0", true},
      {"libgmodule-2.0.so.0", true},
      {"libsodium.so.23", true},
      {"libidn2.so.0", true},
      {"libfribidi.so.0", true},
      {"libz.so.1", true},
      {"libbrotlidec.so.1", true},
      {"libbrotlicommon.so.1", true},
      // Sonames that follow their library's release.
      {"libicuuc.so.72", false},
      {"libicudata.so.72", false},
      {"libicui18n.so.76", false},
      {"libre2.so.9", false},
      {"libre2.so.11", false},
      {"libabsl_base.so.20230802", false},
      // Loaded with dlopen when first used, never linked.
      {"libcurl.so.4", false},
      {"libcurl-gnutls.so.4", false},
      {"libarchive.so.13", false},
      // Another major version of an allowed library, or a near name.
      {"libwebkit2gtk-4.0.so.37", false},
      {"libwebkitgtk-6.0.so.4", false},
      {"libsoup-2.4.so.1", false},
      {"libgtk-4.so.1", false},
      {"libsodium.so.26", false},
      {"libc.so.7", false},
      {"libc.so.6.1", false},
      {"xlibc.so.6", false},
      {"libstdc++.so", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_stable_library(c.soname), c.stable) << c.soname;
  }
}

TEST(StableLibraries, EveryEntrySaysWhy) {
  // An entry added to the list without a reason fails here, and the message gives its pattern.
  for (const StableLibrary& library : stable_libraries()) {
    EXPECT_FALSE(library.why_stable.empty()) << library.soname_pattern;
  }
}

// --- The ELF reader ------------------------------------------------------------------

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Dyn = ElfW(Dyn);
// The address at which the fake file's only PT_LOAD maps file offset 0. It is far larger than the
// fake files, so a reader that took the DT_STRTAB address for a file offset would land outside the
// file and fail.
constexpr std::uint64_t kBase = 0x400000;

// What a made-up ELF file holds, and how it is broken.
struct FakeElf {
  std::vector<std::string> needed;
  // When false, the PT_DYNAMIC header is left out and only PT_LOAD remains, though the dynamic
  // entries are still written.
  bool dynamic_header = true;
  bool dynamic_end = true;
  bool string_table = true;
  // When false, DT_STRTAB points one kBase higher, past the end of the only segment, while the
  // table itself stays in the file.
  bool string_table_mapped = true;
  std::optional<std::uint64_t> strsz = std::nullopt;         // instead of the table's own size
  std::optional<std::uint64_t> first_offset = std::nullopt;  // instead of the first name's offset
  unsigned char elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  // Applied last, so the headers still describe the whole file.
  std::optional<std::size_t> cut_to = std::nullopt;  // the file's size, cut short
};

// Grows the buffer with zero bytes when the value would end past it, and otherwise overwrites in
// place. That lets make_elf write the parts out of order and fill in the program headers at the
// end.
template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
  if (bytes.size() < offset + sizeof(T)) bytes.resize(offset + sizeof(T));
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Header, PT_LOAD and PT_DYNAMIC headers, the dynamic entries, then the string table.
std::vector<std::uint8_t> make_elf(const FakeElf& fake) {
  // The table opens with a NUL, as ELF string tables do, so the first name starts at offset 1. For
  // libfoo.so.1 and libbar-2.0.so.0 the offsets are 1 and 13 (1 + 11 characters + NUL).
  std::string strings(1, '\0');
  std::vector<std::uint64_t> offsets;
  for (const std::string& name : fake.needed) {
    offsets.push_back(strings.size());
    strings += name;
    strings += '\0';
  }
  // Only the first name's offset is bent; the string table and the other entries stay correct.
  if (fake.first_offset && !offsets.empty()) offsets[0] = *fake.first_offset;

  std::vector<Dyn> entries;
  for (const std::uint64_t offset : offsets) {
    Dyn d{};
    d.d_tag = DT_NEEDED;
    d.d_un.d_val = offset;
    entries.push_back(d);
  }
  const std::size_t phnum = fake.dynamic_header ? 2 : 1;
  const std::size_t dynamic_at = sizeof(Ehdr) + phnum * sizeof(Phdr);
  // Room for the needed entries plus DT_STRTAB, DT_STRSZ and DT_NULL, whether or not they are
  // written. A left-out entry leaves a zero gap before the strings, which the PT_DYNAMIC size
  // below does not count.
  const std::size_t strings_at = dynamic_at + (entries.size() + 3) * sizeof(Dyn);
  if (fake.string_table) {
    Dyn d{};
    d.d_tag = DT_STRTAB;
    // The segment maps offset 0 to kBase, so the table's address is kBase plus its file offset.
    d.d_un.d_ptr = (fake.string_table_mapped ? kBase : 2 * kBase) + strings_at;
    entries.push_back(d);
    d.d_tag = DT_STRSZ;
    d.d_un.d_val = fake.strsz.value_or(strings.size());
    entries.push_back(d);
  }
  // A zeroed entry is DT_NULL, the mark that ends the dynamic entries.
  if (fake.dynamic_end) entries.push_back(Dyn{});

  std::vector<std::uint8_t> bytes;
  Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = fake.elf_class;
  header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Ehdr);
  header.e_ehsize = sizeof(Ehdr);
  header.e_phentsize = sizeof(Phdr);
  header.e_phnum = static_cast<decltype(header.e_phnum)>(phnum);
  put(bytes, 0, header);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put(bytes, dynamic_at + i * sizeof(Dyn), entries[i]);
  }
  // Pads up to the string table's place when entries were left out, so that strings_at holds for
  // every variant.
  bytes.resize(strings_at);
  bytes.insert(bytes.end(), strings.begin(), strings.end());

  Phdr load{};
  load.p_type = PT_LOAD;
  load.p_vaddr = kBase;
  // Taken after the strings are appended, so the segment covers the whole file. Writing the
  // program headers afterwards does not change the size, since their space was already passed
  // over.
  load.p_filesz = bytes.size();
  load.p_memsz = bytes.size();
  put(bytes, sizeof(Ehdr), load);
  if (fake.dynamic_header) {
    Phdr dynamic{};
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = dynamic_at;
    dynamic.p_vaddr = kBase + dynamic_at;
    // Counts only the entries really written. If it took in the zero gap, the case without DT_NULL
    // would read the gap as an end mark and no longer fail.
    dynamic.p_filesz = entries.size() * sizeof(Dyn);
    dynamic.p_memsz = dynamic.p_filesz;
    put(bytes, sizeof(Ehdr) + sizeof(Phdr), dynamic);
  }
  if (fake.cut_to) bytes.resize(*fake.cut_to);
  return bytes;
}

TEST(ElfNeeded, TableOfFiles) {
  const std::vector<std::string> two = {"libfoo.so.1", "libbar-2.0.so.0"};
  // Each broken row spoils one thing, so that one particular check answers. The cut to 20 bytes
  // keeps the 4-byte magic number but not the whole header. With strsz 6 the first name, at offset
  // 1, has 5 bytes of room, "libfo", and no NUL among them. The offset 1000 is past the 29-byte
  // table. On a 64-bit machine the whole file is 285 bytes, so a 4096-byte table cannot fit.
  const struct {
    const char* what;
    FakeElf fake;
    std::vector<std::string> needed;  // when it reads
    const char* error;                // when it does not
  } cases[] = {
      {"two libraries, in order", {.needed = two}, two, nullptr},
      {"one library", {.needed = {"libc.so.6"}}, {"libc.so.6"}, nullptr},
      {"a dynamic section that needs nothing", {}, {}, nullptr},
      {"no dynamic section (a static program)",
       {.needed = two, .dynamic_header = false},
       {},
       nullptr},
      {"another class",
       {.needed = two, .elf_class = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64},
       {},
       "ELF file of another class or byte order"},
      {"header cut short", {.needed = two, .cut_to = 20}, {}, "ELF header cut short"},
      {"program headers cut off",
       {.needed = two, .cut_to = sizeof(Ehdr) + 8},
       {},
       "program header outside the file"},
      {"dynamic entries cut off",
       {.needed = two, .cut_to = sizeof(Ehdr) + 2 * sizeof(Phdr) + 4},
       {},
       "dynamic section outside the file"},
      {"no DT_NULL", {.needed = two, .dynamic_end = false}, {}, "dynamic section without its end"},
      {"no string table",
       {.needed = two, .string_table = false},
       {},
       "dynamic section without a string table"},
      {"string table at an address no segment maps",
       {.needed = two, .string_table_mapped = false},
       {},
       "string table outside the file"},
      {"string table larger than the file",
       {.needed = two, .strsz = 4096},
       {},
       "string table outside the file"},
      {"name past the string table",
       {.needed = two, .first_offset = 1000},
       {},
       "library name outside the string table"},
      {"name that runs past the string table's end",
       {.needed = two, .strsz = 6},
       {},
       "library name without its end"},
  };
  for (const auto& c : cases) {
    // The file goes in as bytes, so the messages compared below carry no file name in front.
    const Result<std::vector<std::string>> needed = needed_libraries(make_elf(c.fake));
    if (c.error == nullptr) {
      ASSERT_TRUE(needed.ok()) << c.what << ": " << needed.error().message;
      EXPECT_EQ(*needed, c.needed) << c.what;
    } else {
      ASSERT_FALSE(needed.ok()) << c.what;
      EXPECT_EQ(needed.error().message, c.error) << c.what;
    }
  }

  // A file without the magic number is an error for needed_libraries, not an empty list, which is
  // why callers that walk mixed files must look at the magic first.
  const std::string text = "#!/bin/sh\necho not an ELF file\n";
  const std::vector<std::uint8_t> script(text.begin(), text.end());
  EXPECT_FALSE(looks_like_elf(script));
  const Result<std::vector<std::string>> needed = needed_libraries(script);
  ASSERT_FALSE(needed.ok());
  EXPECT_EQ(needed.error().message, "not an ELF file");
}

// The NEEDED names readelf prints for a file, or nullopt when readelf cannot be run.
std::optional<std::vector<std::string>> readelf_needed(const fs::path& file) {
  // Errors are dropped, so a missing readelf shows only through the exit status read by pclose.
  const std::string command = "readelf -d '" + file.string() + "' 2>/dev/null";
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  // A nonzero status means the shell found no readelf or readelf failed on the file. Either way
  // the output gathered so far is not used.
  if (pclose(pipe) != 0) return std::nullopt;
  std::vector<std::string> needed;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A matching line ends like "(NEEDED) Shared library: [libc.so.6]". Only the tag and the
    // brackets are relied on, and the name is what stands between them.
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    if (open != std::string::npos && close > open) {
      needed.push_back(line.substr(open + 1, close - open - 1));
    }
  }
  return needed;
}

TEST(ElfNeeded, AgreesWithReadelfOnThisProgram) {
  // The link leads to the running test program, a real linked file of the machine's own class and
  // byte order.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::optional<std::vector<std::string>> expected = readelf_needed(self);
  if (!expected) {
    // FAIL() returns from the test, so the skip below is reached only outside CI.
    if (missing_fails()) FAIL() << "readelf could not be run (CI is set)";
    GTEST_SKIP() << "readelf could not be run (binutils), skipped";
  }
  const Result<std::vector<std::string>> needed = needed_libraries(self);
  ASSERT_TRUE(needed.ok()) << needed.error().message;
  // Two empty lists would also be equal, so the comparison below needs this to mean anything. That
  // comparison includes the order.
  EXPECT_FALSE(needed->empty());
  EXPECT_EQ(*needed, *expected);
}

// --- The bundle ----------------------------------------------------------------------

TEST(Bundle, NeedsOnlyStableLibraries) {
  const char* const tested = std::getenv("CORVANE_TESTED_BUNDLE");
  ASSERT_NE(tested, nullptr) << "CORVANE_TESTED_BUNDLE names no bundle";
  const fs::path bundle(tested);
  std::error_code ec;
  // The error_code form returns false for a missing path instead of throwing, so the test can
  // choose between failing and skipping.
  if (!fs::is_directory(bundle, ec)) {
    if (missing_fails()) FAIL() << "no bundle at " << bundle << " (CI is set)";
    GTEST_SKIP() << "no bundle at " << bundle << ": build its preset first; skipped";
  }

  std::map<fs::path, std::vector<std::string>> files;  // ELF file (in the bundle) -> NEEDED
  // Passing ec keeps the walk from throwing. An error, at the start or at a later step, ends the
  // loop and is reported by the assertion after it, so a walk cut short does not pass as a
  // complete one.
  for (auto it = fs::recursive_directory_iterator(bundle, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file follows links, so links are ruled out first. Otherwise a library reached
    // through its link names would be read and listed more than once.
    if (it->is_symlink() || !it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    char magic[SELFMAG] = {};
    // A file shorter than the magic number fails the read and is passed over like any other file
    // that is not ELF.
    if (!in.read(magic, SELFMAG) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) continue;
    const Result<std::vector<std::string>> needed = needed_libraries(it->path());
    ASSERT_TRUE(needed.ok()) << needed.error().message;
    files[fs::relative(it->path(), bundle)] = *needed;
  }
  ASSERT_FALSE(ec) << "cannot walk " << bundle << ": " << ec.message();

  // A moved program or module would leave nothing to look at.
  const auto has_file_in = [&](const fs::path& folder) {
    // Only files directly in the folder count, not those in folders below it.
    for (const auto& [file, needed] : files) {
      if (file.parent_path() == folder) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_file_in("Contents/MacOS")) << "no program in " << bundle;
  EXPECT_TRUE(has_file_in("Contents/Resources/web-process")) << "no web-process module";

  for (const auto& [file, needed] : files) {
    std::string line = file.string() + ":";
    for (const std::string& soname : needed) {
      line += " " + soname;
      // An expectation rather than an assertion, so one run names every offending library in every
      // file.
      EXPECT_TRUE(is_stable_library(soname))
          << file.string() << " needs " << soname
          << ", whose soname is not known to stay put across distribution releases";
    }
    // Printed whether or not the checks pass, so the log shows what each file needs, in path order
    // because the map is sorted.
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace
}  // namespace corvane::release_testing
