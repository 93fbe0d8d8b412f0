// The special schemes of the URL Standard and their default ports, in one table that the
// parser, its shortcut and the pattern matcher all read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::url::detail {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;  // none for file
};

// Most common first: the shortcut tries them in this order.
inline constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"https", 443},
    {"http", 80},
    {"wss", 443},
    {"ws", 80},
    {"ftp", 21},
    {"file", std::nullopt},
}};

// The table's entry for `scheme`, or null when the scheme is not special.
constexpr const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}

}  // namespace corvane::url::detail
