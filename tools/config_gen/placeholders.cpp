/*
 * Expands "${name}" markers in one left-to-right pass over a text. fill_placeholders() finds each
 * marker, looks its name up in the flavour values and has write_value() turn the value into the
 * form its destination needs. That step may refuse a value, and the first failure ends the call,
 * so a caller gets either the complete text or an error.
 */
#include "placeholders.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvane::config_gen {
namespace {

bool is_plain_host_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  };
  // The empty check must come first, since front() and back() are undefined on an empty string.
  return !name.empty() && name.front() != '.' && name.front() != '-' && name.back() != '.' &&
         name.back() != '-' && std::all_of(name.begin(), name.end(), allowed);
}

Result<std::string> write_value(const std::string& name, const std::string& value,
                                PlaceholderRule rule) {
  switch (rule) {
    case PlaceholderRule::json_text:
      return value;
    case PlaceholderRule::script_string:
      return escape_for_script_string(value);
    case PlaceholderRule::url_pattern_host:
      if (!is_plain_host_name(value)) {
        return Error{"${" + name + "} is '" + value +
                     "', not a plain host name, which is all a URL pattern may take"};
      }
      return value;
  }
  return Error{"unknown placeholder rule"};
}

}  // namespace

Result<std::string> fill_placeholders(std::string_view text, const FlavorValues& values,
                                      PlaceholderRule rule) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = text.find("${", pos);
    if (start == std::string_view::npos) break;
    // A name runs to the first "}" after the opening, so "${a${b}" looks up the single name
    // "a${b".
    const std::size_t end = text.find('}', start + 2);
    if (end == std::string_view::npos) {
      return Error{"unterminated placeholder in: " + std::string(text)};
    }
    const std::string name(text.substr(start + 2, end - start - 2));
    const auto found = values.find(name);
    if (found == values.end()) return Error{"unknown placeholder ${" + name + "}"};
    auto written = write_value(name, found->second, rule);
    if (!written) return written.error();
    // With "x${a}y", pos is 0, start 1 and end 4: "x" is copied, then the value, and pos becomes
    // 5, leaving "y" for the append after the loop. The search goes on in `text`, not in `out`, so
    // a "${" inside a value is not expanded.
    out.append(text.substr(pos, start - pos));
    out += *written;
    pos = end + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string escape_for_script_string(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '<' || byte < 0x20 || byte == 0x7F) {
      // Room for four characters and the closing null: a newline becomes \x0A.
      std::array<char, 5> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
      out += hex.data();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace corvane::config_gen
