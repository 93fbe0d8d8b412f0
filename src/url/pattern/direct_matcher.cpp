/*
 * Matches one input against a part list by recursive backtracking. match() handles one part at one
 * position and recurses for the rest; for wildcards, segment() and full() propose end positions in
 * order of preference, and try_end() records each before going on. The spans are shared by the
 * whole search and overwritten as choices change, so they mean something only once run() has
 * succeeded.
 */
#include "pattern/direct_matcher.h"

namespace corvane::url::pattern {

namespace {

// Changes A to Z only, so the bytes of non-ASCII text must be equal even when case is ignored.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

class DirectMatcher {
 public:
  DirectMatcher(const PartList& parts, std::string_view input, const ComponentOptions& options)
      : parts_(parts), input_(input), ignore_case_(options.ignore_case) {
    // Matching works on bytes, so the delimiter is held as a single one, which suits an ASCII
    // character such as "/".
    if (!options.delimiter.empty()) delimiter_ = static_cast<char>(options.delimiter.front());
    std::size_t variable_parts = 0;
    for (const Part& part : parts_) {
      // Recorded before the span is added, so a group's entry is its own index: fixed, wildcard,
      // fixed, wildcard gives 0, 0, 1, 1. Entries for fixed text are not read.
      group_of_part_.push_back(spans_.size());
      if (part.type != PartType::fixed_text) spans_.emplace_back();
      if (part.type != PartType::fixed_text || part.modifier != PartModifier::none) {
        ++variable_parts;
      }
    }
    // With at most one part of variable length no (part, position) pair is tried twice,
    // so there is nothing to remember.
    remember_failures_ = variable_parts >= 2;
  }

  std::optional<Spans> run() {
    if (!match(0, 0)) return std::nullopt;
    return std::move(spans_);
  }

 private:
  // Requires pos <= input_.size(), or the subtraction would wrap around; callers pass only
  // positions already reached in the input.
  bool text_at(std::size_t pos, std::string_view text) const {
    if (text.size() > input_.size() - pos) return false;
    if (!ignore_case_) return input_.compare(pos, text.size(), text) == 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (ascii_lower(input_[pos + i]) != ascii_lower(text[i])) return false;
    }
    return true;
  }

  bool known_failure(std::size_t part, std::size_t pos) const {
    // One row per part and one column per position, the end included. For the input "abc" a row
    // has 4 slots, so part 2 at position 3 is slot 11.
    return !failed_.empty() && failed_[part * (input_.size() + 1) + pos];
  }
  void remember_failure(std::size_t part, std::size_t pos) {
    if (!remember_failures_) return;
    if (failed_.empty()) failed_.assign(parts_.size() * (input_.size() + 1), false);
    failed_[part * (input_.size() + 1) + pos] = true;
  }

  // Whether the remaining parts fit depends only on index and pos, which is what makes a
  // remembered failure valid. Successes need no record, since the first one ends the search.
  bool match(std::size_t index, std::size_t pos) {
    if (index == parts_.size()) return pos == input_.size();
    if (known_failure(index, pos)) return false;
    const Part& part = parts_[index];
    const bool optional = part.modifier == PartModifier::optional;
    bool ok = false;
    if (part.type == PartType::fixed_text) {
      ok = text_at(pos, part.value) && match(index + 1, pos + part.value.size());
      if (!ok && optional) ok = match(index + 1, pos);
    } else {
      Span& span = spans_[group_of_part_[index]];
      if (text_at(pos, part.prefix)) {
        ok = part.type == PartType::segment_wildcard
                 ? segment(index, pos + part.prefix.size(), span)
                 : full(index, pos + part.prefix.size(), span);
      }
      if (!ok && optional) {
        // Failed attempts may have left a span behind; it is cleared so that the skipped group
        // reports no match.
        span = Span{};
        ok = match(index + 1, pos);
      }
    }
    if (!ok) remember_failure(index, pos);
    return ok;
  }

  // "[^<delimiter>]+?": one code unit or more, the fewest first.
  bool segment(std::size_t index, std::size_t start, Span& span) {
    // Starting one past start enforces the minimum of one byte. On "a/b" with delimiter "/" only
    // end 1 is tried, because end 2 would take in the slash.
    for (std::size_t end = start + 1; end <= input_.size(); ++end) {
      if (delimiter_ && input_[end - 1] == *delimiter_) break;
      if (try_end(index, start, end, span)) return true;
    }
    return false;
  }

  // ".*": everything up to a line break first, then less. Inside an optional group
  // without prefix or suffix, an empty match does not count (JavaScript's rule for a
  // quantified group that matched nothing), so the group is skipped instead.
  bool full(std::size_t index, std::size_t start, Span& span) {
    const Part& part = parts_[index];
    std::size_t limit = start;
    while (limit < input_.size() && input_[limit] != '\n' && input_[limit] != '\r') ++limit;
    const bool empty_counts =
        !(part.modifier == PartModifier::optional && part.prefix.empty() && part.suffix.empty());
    // Counts down from limit to start inclusive without an unsigned wrap spoiling the test: start
    // 0 and limit 2 try ends 2, 1 and 0.
    for (std::size_t end = limit + 1; end-- > start;) {
      if (end == start && !empty_counts) break;
      if (try_end(index, start, end, span)) return true;
    }
    return false;
  }

  bool try_end(std::size_t index, std::size_t start, std::size_t end, Span& span) {
    const Part& part = parts_[index];
    if (!text_at(end, part.suffix)) return false;
    // Set before the recursion because success returns straight through; after a failure the next
    // attempt overwrites it.
    span = Span{start, end, true};
    return match(index + 1, end + part.suffix.size());
  }

  const PartList& parts_;
  std::string_view input_;
  bool ignore_case_;
  std::optional<char> delimiter_;
  Spans spans_;
  std::vector<std::size_t> group_of_part_;
  bool remember_failures_ = false;
  std::vector<bool> failed_;
};

}  // namespace

bool direct_matcher_supports(const PartList& parts) {
  for (const Part& part : parts) {
    if (part.type == PartType::regexp) return false;
    if (part.modifier != PartModifier::none && part.modifier != PartModifier::optional) {
      return false;
    }
  }
  return true;
}

bool direct_matcher_is_linear(const PartList& parts) {
  if (!direct_matcher_supports(parts)) return false;
  std::size_t variable_parts = 0;
  // Counts as DirectMatcher's constructor does, so a list accepted here runs without the failure
  // table. A single wildcard passes; adding an optional fixed text makes two and fails.
  for (const Part& part : parts) {
    if (part.type != PartType::fixed_text || part.modifier != PartModifier::none) {
      ++variable_parts;
    }
  }
  return variable_parts <= 1;
}

std::optional<Spans> direct_match(const PartList& parts, std::string_view input,
                                  const ComponentOptions& options) {
  return DirectMatcher(parts, input, options).run();
}

}  // namespace corvane::url::pattern
