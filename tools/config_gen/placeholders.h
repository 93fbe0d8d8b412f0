// The placeholder rules of the declared data: "${name}" in a text of config/app.json, of a
// capability or of an embedded page stands for the chosen flavour's value of that name
// (config/flavors/<flavour>.json). Every file goes through fill_placeholders(); only how a
// value is written differs with where it lands.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::config_gen {

// Flavour values by name ("webAppUrl" -> "https://corvane.test/app").
using FlavorValues = std::map<std::string, std::string>;

enum class PlaceholderRule {
  // A text value of a JSON document: the value as it is.
  json_text,
  // The inside of a double-quoted JavaScript string in an HTML script element: see
  // escape_for_script_string().
  script_string,
  // A capability's text, where values land in URL patterns: only a plain host name
  // (lower-case letters, digits, dots and hyphens) may go there, as characters such as
  // * : ( ) { } ? would change what the pattern admits.
  url_pattern_host,
};

// Replaces every "${name}" in `text` by the value of name, written as `rule` says. Unknown
// names and unterminated placeholders fail, so a misspelt placeholder never reaches the
// program as literal text; "$" and braces on their own stay as they are.
Result<std::string> fill_placeholders(std::string_view text, const FlavorValues& values,
                                      PlaceholderRule rule);

// `value` as the inside of a double-quoted JavaScript string in an HTML script element:
// quotes, backslashes and control characters escaped, and "<" written as \x3C so that no
// value can close the script element.
std::string escape_for_script_string(std::string_view value);

}  // namespace corvane::config_gen
