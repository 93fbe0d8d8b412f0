// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty when absent
  std::vector<std::string> build;        // dot-separated identifiers, empty when absent

  // Strict semver text; no leading "v", no white space.
  static Result<Version> parse(std::string_view text);

  // major.minor.patch, then "-pre" and "+build" when present.
  std::string to_string() const;
};

// Precedence: major, minor, patch numerically; a pre-release is lower than the release
// itself; pre-release identifiers compared numeric-before-alphanumeric. Build metadata
// only breaks ties when everything else is equal (compared the same way as pre-release),
// so that the order is total and equal texts compare equal.
std::strong_ordering compare(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }
inline std::strong_ordering operator<=>(const Version& a, const Version& b) {
  return compare(a, b);
}

}  // namespace corvane
