#include "corvane/permissions/glob_pattern.h"

namespace corvane::permissions {
namespace {

// Length of the UTF-8 encoded character starting at `i` (1 for a stray byte).
size_t character_length(std::string_view text, size_t i) {
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  for (char c : text) {
    if (c == '[' || c == ']') {
      return make_error("label pattern `" + std::string(text) +
                        "` uses a character class, which is not supported");
    }
  }
  return GlobPattern(std::string(text));
}

bool GlobPattern::matches(std::string_view label) const {
  std::string_view pattern = text_;
  size_t p = 0, s = 0;
  // Where to resume after the most recent "*": the pattern just past it, and the label
  // position it has been given up to now.
  size_t star_p = std::string_view::npos, star_s = 0;
  while (s < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_s = s;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      s += character_length(label, s);
    } else if (p < pattern.size() && pattern[p] == label[s]) {
      ++p;
      ++s;
    } else if (star_p != std::string_view::npos) {
      // Let the last "*" take one more character and retry from there.
      star_s += character_length(label, star_s);
      s = star_s;
      p = star_p;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace corvane::permissions
