// The libraries an ELF file names in its dynamic section (DT_NEEDED), read the way the
// dynamic loader finds them: through the PT_DYNAMIC program header and the string table
// its DT_STRTAB names. Files of the build machine's class and byte order only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::release_testing {

// True when the bytes start with the ELF magic number.
bool looks_like_elf(std::span<const std::uint8_t> bytes);

// The DT_NEEDED names in the order the file lists them; empty for a file without a
// dynamic section (a static program). An Error for a file that is not such an ELF file
// or whose headers point outside it.
Result<std::vector<std::string>> needed_libraries(std::span<const std::uint8_t> bytes);
Result<std::vector<std::string>> needed_libraries(const std::filesystem::path& file);

}  // namespace corvane::release_testing
