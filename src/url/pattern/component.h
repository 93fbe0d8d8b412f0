// One compiled component of a URL pattern (protocol, hostname, pathname, ...): its part
// list, its normalized pattern string, its group names, and how it matches.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"
#include "pattern/direct_matcher.h"
#include "pattern/part.h"
#include "pattern/pattern_parser.h"

namespace re2 {
class RE2;
}

namespace corvane::url::pattern {

// A group's value: the matched text, or nothing for a group that did not take part.
using GroupValues = std::vector<std::optional<std::string>>;

class Component {
 public:
  // The standard's "compile a component". An Error means the pattern text is malformed,
  // a piece of its fixed text cannot appear in this component of any URL, or a regexp
  // group is invalid or uses an unsupported feature.
  static Result<Component> compile(std::string_view input, const EncodingCallback& encode,
                                   const ComponentOptions& options);

  const std::string& pattern_string() const { return pattern_string_; }
  const std::vector<std::string>& group_names() const { return group_names_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }
  const std::string& regexp_source() const { return regexp_source_; }
  const PartList& parts() const { return parts_; }

  bool matches(std::string_view input) const;
  std::optional<GroupValues> match(std::string_view input) const;

  // Which engine match() uses, and each engine on its own (tests compare them).
  bool uses_direct_matcher() const { return direct_; }
  std::optional<Spans> match_with_regex(std::string_view input) const;
  std::optional<Spans> match_directly(std::string_view input) const;

 private:
  std::optional<Spans> spans(std::string_view input) const;

  PartList parts_;
  ComponentOptions options_;
  std::string pattern_string_;
  std::string regexp_source_;
  std::vector<std::string> group_names_;
  bool has_regexp_groups_ = false;
  bool direct_ = false;
  std::shared_ptr<const re2::RE2> regex_;
};

}  // namespace corvane::url::pattern
