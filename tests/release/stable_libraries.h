// The shared libraries the application bundle may name in its ELF files' DT_NEEDED
// entries: those whose library names (sonames) stay the same across the releases of the
// mainstream distributions, so that one bundle starts on all of them.
#pragma once

#include <span>
#include <string_view>

namespace corvane::release_testing {

struct StableLibrary {
  std::string_view soname_pattern;  // a glob (fnmatch) over the soname
  std::string_view why_stable;
};

// The one list of them.
std::span<const StableLibrary> stable_libraries();

// True when a pattern of stable_libraries() matches the soname.
bool is_stable_library(std::string_view soname);

}  // namespace corvane::release_testing
