/*
 * Turns version text into a Version and back, and ranks two versions. Parsing cuts the text from
 * the right: the build part at the first plus sign, then the pre-release at the first dash, and
 * what is left must be three dotted numbers. The first part that breaks a rule ends the parse with
 * its error. The comparison relies on the form the parser lets through, but a Version filled in by
 * hand is not checked.
 */
#include "corvane/semver.h"

#include <algorithm>
#include <charconv>

namespace corvane {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_numeric(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return make_error("invalid " + std::string(what) + " in version");
  // A lone "0" passes, while "01" is refused.
  if (s.size() > 1 && s[0] == '0') {
    return make_error("invalid leading zero in " + std::string(what) + " of version");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // With only digits left at this point, the conversion fails just on overflow, that is above
  // 18446744073709551615.
  if (ec != std::errc{} || end != s.data() + s.size()) {
    return make_error(std::string(what) + " of version is too large");
  }
  return value;
}

// Keeps empty parts, so that callers can refuse them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part. The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule,
                                                   std::string_view what) {
  std::vector<std::string> out;
  for (std::string_view id : split_dots(s)) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return make_error("invalid " + std::string(what) + " identifier in version");
    }
    // Only all-digit identifiers fall under this rule: with it on, "01" is refused but "0a"
    // passes. Build identifiers are read with it off.
    if (numeric_rule && is_digits(id) && id.size() > 1 && id[0] == '0') {
      return make_error("invalid leading zero in " + std::string(what) + " identifier");
    }
    out.emplace_back(id);
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = is_digits(a);
  bool b_num = is_digits(b);
  if (a_num && b_num) {
    // Numeric identifiers have no leading zeros, so length orders them first.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, text order of digits is numeric order. Nothing is converted, so identifiers
    // too long for 64 bits still compare.
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When all shared positions are equal, the shorter list is lower: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<Version> Version::parse(std::string_view text) {
  Version v;
  std::string_view core = text;
  // The plus sign is looked for before the dash because build identifiers may contain dashes:
  // "1.0.0+a-b" has no pre-release. A second plus sign is refused as an invalid identifier
  // character.
  std::size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false, "build");
    if (!build) return build.error();
    v.build = std::move(build).value();
    core = core.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-a-b" has the single identifier "a-b". A dash with
  // nothing after it is an error, not an absent pre-release.
  std::size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true, "pre-release");
    if (!pre) return pre.error();
    v.pre_release = std::move(pre).value();
    core = core.substr(0, dash);
  }
  auto parts = split_dots(core);
  if (parts.size() != 3) {
    return make_error("version \"" + std::string(text) + "\" is not of the form major.minor.patch");
  }
  auto major = parse_numeric(parts[0], "major");
  if (!major) return major.error();
  auto minor = parse_numeric(parts[1], "minor");
  if (!minor) return minor.error();
  auto patch = parse_numeric(parts[2], "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string Version::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&s](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    s += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) s += '.';
      s += ids[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return s;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Needed before the list comparison, which would rank the empty list of a release lowest.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

}  // namespace corvane
