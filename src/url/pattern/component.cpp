#include "pattern/component.h"

#include <re2/re2.h>

#include "pattern/code_points.h"
#include "pattern/generation.h"

namespace corvane::url::pattern {

Result<Component> Component::compile(std::string_view input, const EncodingCallback& encode,
                                     const ComponentOptions& options) {
  Result<PartList> parts = parse_pattern_string(utf8_to_code_points(input), options, encode);
  if (!parts) return parts.error();
  Result<GeneratedRegexp> generated = generate_regexp(parts.value(), options);
  if (!generated) return generated.error();

  Component component;
  component.options_ = options;
  component.regexp_source_ = std::move(generated->source);
  component.group_names_ = std::move(generated->group_names);
  // RE2 matches in time linear in the input, whatever the expression. Latin-1 makes it
  // work on bytes: the translated source spells non-ASCII text as its UTF-8 bytes.
  re2::RE2::Options re2_options;
  re2_options.set_encoding(re2::RE2::Options::EncodingLatin1);
  re2_options.set_case_sensitive(!options.ignore_case);
  re2_options.set_log_errors(false);
  auto regex = std::make_shared<re2::RE2>(component.regexp_source_, re2_options);
  if (!regex->ok()) {
    return make_error("the regular expression \"" + component.regexp_source_ +
                      "\" cannot be compiled: " + regex->error());
  }
  component.regex_ = std::move(regex);
  component.pattern_string_ = generate_pattern_string(parts.value(), options);
  for (const Part& part : parts.value()) {
    if (part.type == PartType::regexp) component.has_regexp_groups_ = true;
  }
  component.direct_ = direct_matcher_is_linear(parts.value());
  component.parts_ = std::move(parts.value());
  return component;
}

std::optional<Spans> Component::match_with_regex(std::string_view input) const {
  const std::size_t groups = static_cast<std::size_t>(regex_->NumberOfCapturingGroups());
  std::vector<re2::StringPiece> m(groups + 1);
  const re2::StringPiece text(input.data(), input.size());
  if (!regex_->Match(text, 0, text.size(), re2::RE2::ANCHOR_BOTH, m.data(),
                     static_cast<int>(m.size()))) {
    return std::nullopt;
  }
  Spans spans(group_names_.size());
  for (std::size_t i = 0; i < spans.size() && i + 1 < m.size(); ++i) {
    const re2::StringPiece& sub = m[i + 1];
    if (sub.data() == nullptr) continue;  // the group took no part in the match
    const auto begin = static_cast<std::size_t>(sub.data() - text.data());
    spans[i] = Span{begin, begin + sub.size(), true};
  }
  // JavaScript refuses an empty iteration of a quantified group whose minimum is zero, so
  // an optional group with nothing around it that could only match "" is left unmatched;
  // RE2 reports "". Only the capture differs: both continue from the same position.
  std::size_t group = 0;
  for (const Part& part : parts_) {
    if (part.type == PartType::fixed_text) continue;
    Span& span = spans[group++];
    if (part.modifier == PartModifier::optional && part.prefix.empty() && part.suffix.empty() &&
        span.matched && span.begin == span.end) {
      span = Span{};
    }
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
  if (direct_) return match_directly(input).has_value();
  // Without submatches RE2 answers with its DFA, much faster than finding the groups.
  const re2::StringPiece text(input.data(), input.size());
  return regex_->Match(text, 0, text.size(), re2::RE2::ANCHOR_BOTH, nullptr, 0);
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
