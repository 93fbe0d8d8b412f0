/*
 * Parses an ELF image held in memory and returns the library names its dynamic section asks for.
 * The program headers are read first, to collect the loadable segments and find the dynamic
 * section. Its entries are then gathered up to DT_NULL, and only afterwards are the names looked
 * up, because the string table is given as a virtual address that the segments must turn into a
 * file offset. Offsets and sizes from the file are checked against its length before use, and a
 * bad one becomes an error. The path overload loads the whole file and hands it to the byte
 * parser.
 */
#include "elf_needed.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <optional>

namespace corvane::release_testing {

namespace {

// The native ELF types (ElfW from <link.h>): 64-bit on a 64-bit machine.
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Dyn = ElfW(Dyn);
constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Copies a T from bytes[offset..], when it lies wholly inside them.
template <typename T>
std::optional<T> read_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  // The subtraction comes only after offset is known to be within the size, so it cannot wrap.
  // Testing offset + sizeof(T) instead could overflow for a huge offset from a broken file.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  // Copied rather than cast, because the offset need not be aligned for T.
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The file offset of a virtual address, through the PT_LOAD segment that maps it.
std::optional<std::uint64_t> file_offset(const std::vector<Phdr>& loads, std::uint64_t address) {
  for (const Phdr& p : loads) {
    // Bounded by p_filesz, not p_memsz: the part of a segment beyond its file size is zero-filled
    // in memory and has no bytes in the file.
    if (address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
      return p.p_offset + (address - p.p_vaddr);
    }
  }
  return std::nullopt;
}

}  // namespace

bool looks_like_elf(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

Result<std::vector<std::string>> needed_libraries(std::span<const std::uint8_t> bytes) {
  if (!looks_like_elf(bytes)) return make_error("not an ELF file");
  const std::optional<Ehdr> header = read_at<Ehdr>(bytes, 0);
  if (!header) return make_error("ELF header cut short");
  // Has to come before any wider field is used, since another class or byte order would make them
  // read wrongly.
  if (header->e_ident[EI_CLASS] != kNativeClass || header->e_ident[EI_DATA] != kNativeData) {
    return make_error("ELF file of another class or byte order");
  }
  // The loop below steps by sizeof(Phdr), which is right only when the file's entries have that
  // size.
  if (header->e_phentsize != sizeof(Phdr)) return make_error("unexpected program header size");

  std::vector<Phdr> loads;
  std::optional<Phdr> dynamic;
  for (unsigned i = 0; i < header->e_phnum; ++i) {
    const std::optional<Phdr> p =
        read_at<Phdr>(bytes, header->e_phoff + std::uint64_t{i} * sizeof(Phdr));
    if (!p) return make_error("program header outside the file");
    if (p->p_type == PT_LOAD) loads.push_back(*p);
    if (p->p_type == PT_DYNAMIC) dynamic = *p;
  }
  // A static program is a success with no names, not an error.
  if (!dynamic) return std::vector<std::string>{};

  std::vector<std::uint64_t> name_offsets;
  std::optional<std::uint64_t> strtab;
  std::optional<std::uint64_t> strsz;
  bool ended = false;
  for (std::uint64_t at = 0; at + sizeof(Dyn) <= dynamic->p_filesz; at += sizeof(Dyn)) {
    const std::optional<Dyn> entry = read_at<Dyn>(bytes, dynamic->p_offset + at);
    if (!entry) return make_error("dynamic section outside the file");
    if (entry->d_tag == DT_NULL) {
      ended = true;
      break;
    }
    // The string table's entries may come after the names, so only the offsets are kept until the
    // loop is done.
    if (entry->d_tag == DT_NEEDED) name_offsets.push_back(entry->d_un.d_val);
    if (entry->d_tag == DT_STRTAB) strtab = entry->d_un.d_ptr;
    if (entry->d_tag == DT_STRSZ) strsz = entry->d_un.d_val;
  }
  if (!ended) return make_error("dynamic section without its end");
  // Checked before the string table, so a file that needs nothing may lack one.
  if (name_offsets.empty()) return std::vector<std::string>{};
  if (!strtab || !strsz) return make_error("dynamic section without a string table");

  const std::optional<std::uint64_t> table = file_offset(loads, *strtab);
  if (!table || *table > bytes.size() || bytes.size() - *table < *strsz) {
    return make_error("string table outside the file");
  }
  const auto* const names = reinterpret_cast<const char*>(bytes.data() + *table);
  std::vector<std::string> needed;
  for (const std::uint64_t offset : name_offsets) {
    if (offset >= *strsz) return make_error("library name outside the string table");
    // The bytes left in the table from the name's start; the check above keeps this at 1 or more.
    // With a table of 6 and an offset of 1, room is 5, and a length of 5 means no NUL was found
    // before the table's end.
    const std::size_t room = static_cast<std::size_t>(*strsz - offset);
    const std::size_t length = strnlen(names + offset, room);
    if (length == room) return make_error("library name without its end");
    needed.emplace_back(names + offset, length);
  }
  return needed;
}

Result<std::vector<std::string>> needed_libraries(const std::filesystem::path& file) {
  // Opened at the end, so that tellg gives the file's size; seekg then goes back to read it.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return make_error("cannot open " + file.string());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return make_error("cannot read " + file.string());
  }
  Result<std::vector<std::string>> needed = needed_libraries(bytes);
  if (!needed) return make_error(file.string() + ": " + needed.error().message);
  return needed;
}

}  // namespace corvane::release_testing
