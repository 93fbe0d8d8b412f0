// The code points of the Unicode properties ID_Start and ID_Continue, as sorted, disjoint,
// maximal ranges. The tables are generated at build time from the build machine's ICU
// (tools/id_ranges_gen) and compiled in, so that the program does not link ICU, whose
// library name changes with each of its releases.
#pragma once

#include <span>

namespace corvane::url::pattern {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

std::span<const CodePointRange> id_start_ranges();
std::span<const CodePointRange> id_continue_ranges();

// The Unicode version the tables were made from ("15.0", say).
extern const char kIdRangesUnicodeVersion[];

// Whether a range of the table holds the code point (binary search).
bool in_ranges(std::span<const CodePointRange> ranges, char32_t c);

}  // namespace corvane::url::pattern
