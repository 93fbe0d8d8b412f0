/*
 * Supplies the reading options for each kind of component, the spelling of modifiers, and the
 * escaping that lets literal text stand in pattern or regular-expression source. Both escaping
 * functions share one helper and differ only in their character sets.
 */
#include "pattern/part.h"

#include <string_view>

#include "pattern/code_points.h"

namespace corvane::url::pattern {

const char* modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::optional:
      return "?";
    case PartModifier::zero_or_more:
      return "*";
    case PartModifier::one_or_more:
      return "+";
    case PartModifier::none:
      break;
  }
  return "";
}

ComponentOptions default_options() {
  return {};
}
ComponentOptions hostname_options() {
  return {U".", U"", false};
}
ComponentOptions pathname_options() {
  return {U"/", U"/", false};
}

// The delimiter "." gives "[^\.]+?" and an empty one gives "[^]+?". The parser compares group
// sources with this exact text to recognize a segment wildcard.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
  return "[^" + escape_regexp_string(to_utf8(options.delimiter)) + "]+?";
}

namespace {

// Puts a backslash before every character of the input that is in `special`.
std::string escape_characters(std::string_view input, std::string_view special) {
  std::string out;
  out.reserve(input.size());
  // Going byte by byte is enough: the special characters are ASCII, and UTF-8 has no ASCII bytes
  // inside a longer sequence.
  for (const char c : input) {
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string escape_pattern_string(std::string_view input) {
  return escape_characters(input, "+*?:{}()\\");
}

std::string escape_regexp_string(std::string_view input) {
  return escape_characters(input, ".+*?^${}()[]|/\\");
}

}  // namespace corvane::url::pattern
