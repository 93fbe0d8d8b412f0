// From a part list to the two things a compiled component keeps: the regular expression
// that matches the component (with the names of its capturing groups, in order), and the
// normalized pattern string that the component getters return.
#pragma once

#include <string>
#include <vector>

#include "corvane/result.h"
#include "pattern/part.h"

namespace corvane::url::pattern {

struct GeneratedRegexp {
  std::string source;  // in RE2's dialect, anchored with ^ and $
  std::vector<std::string> group_names;
};

// Follows the standard's "generate a regular expression and name list", writing each
// piece in RE2's dialect; regexp groups go through translate_regexp, so an Error
// here means a group's regular expression is invalid or needs an unsupported feature.
Result<GeneratedRegexp> generate_regexp(const PartList& parts, const ComponentOptions& options);

std::string generate_pattern_string(const PartList& parts, const ComponentOptions& options);

}  // namespace corvane::url::pattern
