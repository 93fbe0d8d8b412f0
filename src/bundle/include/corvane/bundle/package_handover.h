// How the program hands a signed update package to the root helper on its standard
// input: the package's size in bytes as a decimal number and a line feed, the package's
// minisign signature (the Base64 text the update manifest gives) and a line feed, then
// exactly that many bytes of the package. Both sides use these functions, so the form is
// written in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/memory_file.h"
#include "corvane/result.h"

namespace corvane::bundle {

// The longest signature line the helper reads; a minisign signature's Base64 text is
// about 400 characters.
inline constexpr std::size_t kMaxSignatureLine = 4096;

// The two header lines for a package of `size` bytes.
std::string package_header(std::uint64_t size, std::string_view signature_base64);

// Reads one hand-over from `fd` into a memory file and verifies the package's signature
// with `public_key_base64` while it arrives. It keeps nothing on a disk, reads no more
// than the declared size (which may not exceed `max_size`), and fails when the input ends
// early, holds more than it declared, or the signature does not verify. The memory file
// is sealed: what was verified is what the installer unpacks.
Result<MemoryFile> read_signed_package(int fd, std::string_view public_key_base64,
                                       std::uint64_t max_size);

}  // namespace corvane::bundle
