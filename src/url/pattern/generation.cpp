/*
 * Turns a parsed part list into two texts: a regular expression for RE2 and a normalized pattern
 * string. generate_regexp() writes one capture group for each part that is not fixed text and
 * pushes its name in the same order, so names and captures pair up by index.
 * generate_pattern_string() also looks at each part's neighbours, because it must add braces or a
 * longer spelling wherever parsing the text again would divide it differently.
 */
#include "pattern/generation.h"

#include <cstdio>

#include "pattern/code_points.h"
#include "pattern/regexp_dialect.h"

namespace corvane::url::pattern {

namespace {

// Fixed text as a regular-expression literal: letters and digits as they are, every other
// byte as "\xHH", which cannot be misread.
std::string regexp_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    // A plain char may be negative for bytes from 0x80 up and would then print as more than two
    // hex digits.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= 'A' && byte <= 'Z');
    if (plain) {
      out.push_back(c);
    } else {
      // Four characters plus the terminating null; "/" becomes "\x2F".
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      out += buffer;
    }
  }
  return out;
}

// The segment wildcard "[^<delimiter>]+?" in RE2's dialect. Without a delimiter
// JavaScript's "[^]" (any code point) is written "[\s\S]", which RE2 reads alike.
std::string segment_wildcard(const ComponentOptions& options) {
  if (options.delimiter.empty()) return "[\\s\\S]+?";
  return "[^" + regexp_literal(to_utf8(options.delimiter)) + "]+?";
}

}  // namespace

Result<GeneratedRegexp> generate_regexp(const PartList& parts, const ComponentOptions& options) {
  // Counted in a separate pass because translate_regexp() is given the total, which includes
  // groups after the one being translated.
  std::size_t group_count = 0;
  for (const Part& part : parts) {
    if (part.type != PartType::fixed_text) ++group_count;
  }
  GeneratedRegexp result;
  result.source = "^";
  for (const Part& part : parts) {
    const std::string modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result.source += regexp_literal(part.value);
      } else {
        // The group is non-capturing, so fixed text does not shift the capture indexes.
        result.source += "(?:" + regexp_literal(part.value) + ")" + modifier;
      }
      continue;
    }
    result.group_names.push_back(part.name);
    std::string regexp_value;
    if (part.type == PartType::segment_wildcard) {
      regexp_value = segment_wildcard(options);
    } else if (part.type == PartType::full_wildcard) {
      // JavaScript's ".*": a line terminator ends it (RE2's "." would take "\r").
      regexp_value = "[^\\n\\r]*";
    } else {
      Result<std::string> translated = translate_regexp(part.value, group_count);
      if (!translated) return translated.error();
      regexp_value = std::move(translated.value());
    }
    const bool single =
        part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result.source += "(" + regexp_value + ")" + modifier;
      } else {
        // The modifier sits inside the capture, so the group holds the whole repeated text and not
        // just its last round.
        result.source += "((?:" + regexp_value + ")" + modifier + ")";
      }
      continue;
    }
    const std::string prefix = regexp_literal(part.prefix);
    const std::string suffix = regexp_literal(part.suffix);
    if (single) {
      // Prefix and suffix stay outside the capture but under the modifier. With "/" as prefix and
      // delimiter, "/:id?" becomes "(?:\x2F([^\x2F]+?))?", so the slash is optional along with the
      // name.
      result.source += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier;
      continue;
    }
    // Between rounds the suffix and the next prefix are captured too, while the first prefix and
    // last suffix are not: "/:p+" on "/a/b" captures "a/b". This form needs at least one round, so
    // zero_or_more makes the whole of it optional below.
    result.source += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
                     "(?:" + regexp_value + "))*)" + suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result.source += "?";
  }
  result.source += "$";
  return result;
}

std::string generate_pattern_string(const PartList& parts, const ComponentOptions& options) {
  // Zero stands for "no prefix" and switches off the check against the preceding fixed text below.
  const char32_t prefix_code_point = options.prefix.empty() ? 0 : options.prefix.front();
  const std::string prefix_text = to_utf8(options.prefix);
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      }
      continue;
    }
    // A leading digit marks an automatic name, since a written name cannot start with one. The
    // name must not be empty, as first_code_point() requires.
    const bool custom_name = !is_ascii_digit(first_code_point(part.name));
    // Only the option's own prefix can stand bare before a group. With "/" as that prefix, "/:id"
    // needs no braces, but a prefix "a" gives "{a:id}".
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_text);
    // A named segment wildcard directly followed by text that could continue the name
    // ("{:foo}bar"), or by an unnamed group, needs braces to keep its end.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        // Written directly after ":foo", the parentheses of an unnamed group would be read as the
        // expression belonging to foo.
        needs_grouping = is_ascii_digit(first_code_point(next->name));
      }
    }
    // A group right after fixed text that ends in the prefix code point ("/") would
    // otherwise take that code point as its prefix when the string is parsed again.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        prefix_code_point != 0 && last_code_point(previous->value) == prefix_code_point) {
      // Fixed text "/" followed by a group "id" without a prefix is written "/{:id}", which keeps
      // the slash out of the group.
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      // The expression goes back unescaped, since escaping would change its meaning.
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      // An unnamed segment wildcard has no short form, so its expression is spelled out; a named
      // one is complete as ":name".
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" right after a group without a modifier would be read as that group's modifier.
      // After "{:a}" the wildcard therefore takes the parenthesized form, while at the start or
      // after fixed text "*" is unambiguous.
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::fixed_text ||
           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      // The backslash ends the name: name "foo" with suffix "bar" gives "{:foo\bar}", where
      // "{:foobar}" would be one longer name.
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // Placed after the closing brace so that it covers the prefix and suffix as well as the group.
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace corvane::url::pattern
