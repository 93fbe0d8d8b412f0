// A parsed pattern is a list of parts: fixed text, and groups that match a segment, any
// text, or a regular expression, each with an optional modifier.
#pragma once

#include <string>
#include <vector>

namespace corvane::url::pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  // Fixed text: the canonical text. Regexp: the regular expression's source. Wildcards:
  // empty.
  std::string value;
  PartModifier modifier = PartModifier::none;
  std::string name;  // groups only: the given name, or "0", "1", ... for unnamed groups
  std::string prefix;
  std::string suffix;
};

using PartList = std::vector<Part>;

// "?", "*", "+" or "".
const char* modifier_string(PartModifier modifier);

// How a component's pattern is read: the code point that separates segments ("/" in
// paths, "." in hosts, none elsewhere) and the code point that a named group swallows as
// its prefix ("/" in paths only).
struct ComponentOptions {
  std::u32string delimiter;  // empty or one code point
  std::u32string prefix;     // empty or one code point
  bool ignore_case = false;
};

ComponentOptions default_options();
ComponentOptions hostname_options();
ComponentOptions pathname_options();

// The source of the regular expression that a segment wildcard stands for, e.g. "[^\/]+?";
// and the full wildcard's ".*". These are the texts the standard compares regexp groups
// with, so "(.*)" becomes "*" again in the pattern string.
std::string segment_wildcard_regexp(const ComponentOptions& options);
inline constexpr const char* kFullWildcardRegexp = ".*";

// Backslash before each code point that has a meaning in pattern syntax.
std::string escape_pattern_string(std::string_view input);
// Backslash before each code point that has a meaning in regular-expression syntax.
std::string escape_regexp_string(std::string_view input);

}  // namespace corvane::url::pattern
