#include "pattern/component.h"

#include <locale>

#include "pattern/code_points.h"
#include "pattern/generation.h"

namespace corvane::url::pattern {

Result<Component> Component::compile(std::string_view input, const EncodingCallback& encode,
                                     const ComponentOptions& options) {
  Result<PartList> parts = parse_pattern_string(to_code_points(input), options, encode);
  if (!parts) return parts.error();
  Result<GeneratedRegexp> generated = generate_regexp(parts.value(), options);
  if (!generated) return generated.error();

  Component component;
  component.options_ = options;
  component.regexp_source_ = std::move(generated->source);
  component.group_names_ = std::move(generated->group_names);
  // std::regex reports what it cannot compile by throwing; this is the one place where
  // it is compiled, and the exception stops here.
  try {
    auto regex = std::make_shared<std::regex>();
    regex->imbue(std::locale::classic());
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    regex->assign(component.regexp_source_, flags);
    component.regex_ = std::move(regex);
  } catch (const std::regex_error& e) {
    return make_error("the regular expression \"" + component.regexp_source_ +
                      "\" cannot be compiled: " + e.what());
  }
  component.pattern_string_ = generate_pattern_string(parts.value(), options);
  for (const Part& part : parts.value()) {
    if (part.type == PartType::regexp) component.has_regexp_groups_ = true;
  }
  component.direct_ = direct_matcher_supports(parts.value());
  component.parts_ = std::move(parts.value());
  return component;
}

std::optional<Spans> Component::match_with_regex(std::string_view input) const {
  if (input.size() > kMaxRegexInputLength) return std::nullopt;
  std::match_results<std::string_view::const_iterator> m;
  try {
    if (!std::regex_search(input.begin(), input.end(), m, *regex_)) return std::nullopt;
  } catch (const std::regex_error&) {
    return std::nullopt;  // the matcher gave up (complexity); treat as no match
  }
  Spans spans(group_names_.size());
  for (std::size_t i = 0; i < spans.size() && i + 1 < m.size(); ++i) {
    const auto& sub = m[i + 1];
    if (!sub.matched) continue;
    spans[i] = Span{static_cast<std::size_t>(sub.first - input.begin()),
                    static_cast<std::size_t>(sub.second - input.begin()), true};
  }
  return spans;
}

std::optional<Spans> Component::match_directly(std::string_view input) const {
  return direct_match(parts_, input, options_);
}

std::optional<Spans> Component::spans(std::string_view input) const {
  return direct_ ? match_directly(input) : match_with_regex(input);
}

bool Component::matches(std::string_view input) const {
  return spans(input).has_value();
}

std::optional<GroupValues> Component::match(std::string_view input) const {
  std::optional<Spans> found = spans(input);
  if (!found) return std::nullopt;
  GroupValues values;
  values.reserve(found->size());
  for (const Span& span : *found) {
    if (span.matched) {
      values.emplace_back(std::string(input.substr(span.begin, span.end - span.begin)));
    } else {
      values.emplace_back(std::nullopt);
    }
  }
  return values;
}

}  // namespace corvane::url::pattern
