// The special schemes of the URL Standard and their default ports, in one table that the
// parser, its shortcut and the pattern matcher all read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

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

// The entries are compared one by one with each name's length known at compile time, so
// that the compiler writes each comparison inline rather than as a call to memcmp: the
// parser asks this for nearly every URL.
template <std::size_t... I>
constexpr const SpecialScheme* find_special_scheme(std::string_view scheme,
                                                   std::index_sequence<I...>) {
  const SpecialScheme* found = nullptr;
  static_cast<void>(((kSpecialSchemes[I].name == scheme && (found = &kSpecialSchemes[I])) || ...));
  return found;
}

// The table's entry for `scheme`, or null when the scheme is not special.
constexpr const SpecialScheme* find_special_scheme(std::string_view scheme) {
  return find_special_scheme(scheme, std::make_index_sequence<kSpecialSchemes.size()>());
}

}  // namespace corvane::url::detail
