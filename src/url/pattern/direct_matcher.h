// A matcher for the part lists that need no regular expression: fixed text and
// wildcards, each either required or optional. It gives the same answer and the same
// groups as the component's regular expression would in a browser, and applies
// JavaScript's rule that an optional group whose content matched nothing is left
// unmatched ("*{}**?" on "foobar" gives groups "foobar" and undefined).
//
// It searches by backtracking and remembers failed (part, position) pairs, which keeps it
// polynomial but not linear: two wildcards can cost time quadratic in the input. So
// components use it only where at most one part has a variable length (then each
// position is tried once and the time is linear); that covers the program's own patterns
// ("https://*.example.com/*"). Everything else runs on RE2. Tests run both engines on the
// wider set of part lists it supports and compare them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "pattern/part.h"

namespace corvane::url::pattern {

// A group's match inside the input: [begin, end), or unmatched.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool matched = false;
};
using Spans = std::vector<Span>;  // one per group, in group order

// The part lists it can match: no regular-expression group, no "*" or "+" modifier.
bool direct_matcher_supports(const PartList& parts);
// Of those, the ones it matches in linear time: at most one part of variable length.
bool direct_matcher_is_linear(const PartList& parts);

// Requires direct_matcher_supports(parts).
std::optional<Spans> direct_match(const PartList& parts, std::string_view input,
                                  const ComponentOptions& options);

}  // namespace corvane::url::pattern
