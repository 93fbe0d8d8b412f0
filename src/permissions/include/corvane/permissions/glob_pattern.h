// Glob patterns for window and web-view labels: "*" matches any run of characters (also
// none), "?" exactly one character, everything else itself. "[" and "]" are reserved for
// character classes, which labels never need; a pattern using them does not parse rather
// than silently meaning the literal bracket.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::permissions {

class GlobPattern {
 public:
  static Result<GlobPattern> parse(std::string_view text);

  // Whole-label match; "?" consumes one UTF-8 encoded character.
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane::permissions
