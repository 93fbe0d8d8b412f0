/*
 * Builds C++ source text from strings and bytes, for main.cpp to join into the generated file.
 */
#include "cpp_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvane::config_gen {

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed: 0xC3 would be negative and print as a wrong octal number. As an
    // unsigned byte it gives \303.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Room for the backslash, three digits and the terminating NUL.
      std::array<char, 5> octal{};
      std::snprintf(octal.data(), octal.size(), "\\%03o", byte);
      out += octal.data();
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string cpp_byte_array(std::string_view name, std::span<const std::uint8_t> bytes) {
  // An array cannot be empty: an empty file gets one unused zero byte.
  std::string out = "alignas(16) const std::uint8_t " + std::string(name) + "[" +
                    std::to_string(std::max<std::size_t>(bytes.size(), 1)) + "] = {";
  if (bytes.empty()) out += "0";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Also true at index 0, so the first row starts on its own line.
    if (i % 24 == 0) out += "\n   ";
    out += ' ';
    out += std::to_string(bytes[i]);
    out += ',';
  }
  out += "\n};\n";
  return out;
}

}  // namespace corvane::config_gen
