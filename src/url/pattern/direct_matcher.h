// A matcher for the part lists that need no regular expression: fixed text and
// wildcards, each either required or optional. It gives the same answer and the same
// groups as the component's regular expression would in a browser, but:
//   - it does not recurse per input character (std::regex's matcher does, and overflows
//     the stack on inputs of some tens of kilobytes, e.g. a long query string);
//   - it applies JavaScript's rule that an optional group whose content matched nothing
//     is left unmatched ("*{}**?" on "foobar" gives groups "foobar" and undefined),
//     where std::regex reports an empty match;
//   - it remembers failed (part, position) pairs, so it stays polynomial.
// These are exactly the part lists that the program's own patterns produce
// ("https://*.example.com/*").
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

bool direct_matcher_supports(const PartList& parts);

// Requires direct_matcher_supports(parts).
std::optional<Spans> direct_match(const PartList& parts, std::string_view input,
                                  const ComponentOptions& options);

}  // namespace corvane::url::pattern
