// Base64 as RFC 4648 section 4 defines it: the standard alphabet with "+" and "/", and
// canonical "=" padding. The decoder is strict (no white space, no missing or extra
// padding, no stray bits in the last symbol), because the texts it reads are keys and
// signatures that must have exactly one spelling.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane::minisign {

std::string base64_encode(std::span<const std::byte> bytes);
std::string base64_encode(std::string_view bytes);

// Fails with a description of the first fault found (symbol and offset).
Result<std::vector<std::byte>> base64_decode(std::string_view text);

// The bytes of a text, for the functions here that take raw data.
inline std::span<const std::byte> as_bytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace corvane::minisign
