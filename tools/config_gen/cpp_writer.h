// Writing C++ source text: string literals and byte arrays for the generated
// configuration.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::config_gen {

// A C++ string literal holding exactly `text` (quotes, backslashes, control characters
// and non-ASCII bytes escaped as three-digit octal, which never absorbs a following
// character the way a hexadecimal escape can).
std::string cpp_string_literal(std::string_view text);

// "namespace-scope array definition": `const std::uint8_t <name>[N] = {...};`, 24 bytes
// per line. Brace initializers keep the compiler fast and clear of the length limit
// that string literals carry.
std::string cpp_byte_array(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace corvane::config_gen
