// Helpers shared by the key and signature code; not part of the library's interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/minisign/minisign.h"

namespace corvane::minisign::detail {

inline constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
inline constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// libsodium must be initialised once before use; safe to call from any thread.
void ensure_sodium();

// The lines of a minisign file: split at line feeds, the carriage returns that end a line
// dropped (all of them, as minisign itself reads a line, so that a comment means the same
// to both and never ends in one that a rewrite would lose), and the empty remainder after
// a final line feed ignored.
std::vector<std::string_view> split_lines(std::string_view text);

// The text after `prefix` on `line`, or nothing when the line does not start with it.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix);

// Base64 decode of a line inside a minisign file, which must yield exactly `size` bytes;
// any fault is the minisign encoding error.
Result<std::vector<std::uint8_t>> decode_field(std::string_view line, std::size_t size);

// Base64 of the whole file, then a UTF-8 check, as the updater settings and the manifest
// carry keys and signatures.
Result<std::string> decode_file_text(std::string_view base64_file_text);

std::string encode_field(std::span<const std::uint8_t> bytes);

Error encoding_error();

template <std::size_t N>
std::array<std::uint8_t, N> take(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = bytes[offset + i];
  return out;
}

}  // namespace corvane::minisign::detail
