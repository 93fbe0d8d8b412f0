// domain to ASCII (UTS #46 ToASCII with the URL Standard's options) on top of libidn2.
//
// libidn2 implements UTS #46 mapping and normalization, but it also always applies rules
// the URL Standard turns off, so each domain is handled label by label and the gaps are
// closed here:
//   - CheckHyphens=false: libidn2 rejects labels starting or ending with "-" or with "--"
//     in positions 3-4. Such labels are run with each hyphen replaced by U+02B9 (a letter
//     with the same standing for the Bidi rule and no composition), and the hyphens are
//     put back into the resulting Punycode.
//   - VerifyDnsLength=false: labels are handed over one by one, so no domain length
//     limit applies, and a label too long for libidn2 is cut in two where that cannot
//     change the outcome (see find_cut).
//   - UTS #46 allows symbols (♥, ☃, †) and STD3-invalid ASCII that IDNA2008, which
//     libidn2's nontransitional mode also enforces, disallows. When nontransitional
//     processing rejects a label only for IDNA2008 code point rules, transitional
//     processing (which skips them) maps the label instead; it differs from
//     nontransitional only for the four deviation characters: ß and ς are passed
//     through as stand-ins, and a label with a joiner (ZWJ, ZWNJ) is rejected rather
//     than mapped wrongly.
//   - CheckBidi applies the RFC 5893 rule to every label of a domain that has a
//     right-to-left label; libidn2 checks labels one at a time (and not at all in the
//     transitional fallback), so the rule is checked here over the whole domain.
//   - A few code points changed their UTS #46 mapping after the Unicode version of
//     libidn2's tables; they are mapped here first (see kNewerMappings).
#include <fribidi.h>
#include <idn2.h>

#include <algorithm>
#include <memory>

#include "corvane/url/url.h"
#include "parser/ascii.h"
#include "parser/punycode.h"
#include "parser/utf8.h"

namespace corvane::url {
namespace {

using detail::append_utf8;
using detail::utf8_to_code_points;

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

// UTS #46 mappings newer than libidn2's tables (Unicode 15.1 and later IDNA tables).
struct NewerMapping {
  char32_t from;
  std::u32string_view to;  // empty: the code point is ignored
};
constexpr NewerMapping kNewerMappings[] = {
    {0x04C0, U"\u04CF"},  // CYRILLIC LETTER PALOCHKA maps to its small form
    {0x1E9E, U"\u00DF"},  // LATIN CAPITAL LETTER SHARP S maps to ß, not "ss"
    {0x2132, U"\u214E"},  // TURNED CAPITAL F maps to its small form
    {0x2183, U"\u2184"},  // ROMAN NUMERAL REVERSED ONE HUNDRED maps to its small form
    // MONGOLIAN VOWEL SEPARATOR and the deprecated format characters are ignored.
    {0x180E, U""},
    {0x206A, U""},
    {0x206B, U""},
    {0x206C, U""},
    {0x206D, U""},
    {0x206E, U""},
    {0x206F, U""},
    // CJK compatibility ideographs that older tables disallowed; they map to their
    // canonical decomposition now.
    {0x2F868, U"\u36FC"},
    {0x2F874, U"\u5F53"},
    {0x2F91F, U"\U000243AB"},
    {0x2F95F, U"\u7AEE"},
    {0x2F9BF, U"\u45D7"},
};

// Appends `c` as the current IDNA mapping table would have it before libidn2 maps it.
void append_with_newer_mappings(std::u32string& out, char32_t c) {
  if (c < 0x04C0) {  // nothing below has changed
    out.push_back(c);
    return;
  }
  // Georgian capital letters map to the small (Nuskhuri) letters.
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD) {
    out.push_back(c + 0x1C60);
    return;
  }
  // Default-ignorable letters and format characters that are ignored now: the Hangul
  // fillers, the Khmer inherent vowels and the musical format controls.
  if (c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x17B4 || c == 0x17B5 ||
      (c >= 0x1D173 && c <= 0x1D17A)) {
    return;
  }
  const auto* patch = std::find_if(std::begin(kNewerMappings), std::end(kNewerMappings),
                                   [c](const NewerMapping& m) { return m.from == c; });
  if (patch != std::end(kNewerMappings)) {
    out += patch->to;
  } else {
    out.push_back(c);
  }
}

constexpr char32_t kHyphenStandIn = 0x02B9;  // MODIFIER LETTER PRIME

bool is_label_separator(char32_t c) {
  return c == U'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

// Code points nontransitional and transitional processing treat differently.
bool is_deviation(char32_t c) {
  return c == 0x00DF || c == 0x03C2 || c == 0x200C || c == 0x200D;
}

// Code points that UTS #46 maps to U+002D HYPHEN-MINUS, or that are one.
bool is_hyphen(char32_t c) {
  return c == U'-' || c == 0xFE63 || c == 0xFF0D;
}

struct Idn2Outcome {
  int rc = IDN2_OK;
  std::string output;
};

Idn2Outcome run_idn2(const std::u32string& label, int flags) {
  std::string text;
  for (char32_t c : label) append_utf8(text, c);
  char* raw = nullptr;
  Idn2Outcome outcome;
  outcome.rc = idn2_to_ascii_8z(text.c_str(), &raw, flags | IDN2_NO_ALABEL_ROUNDTRIP);
  std::unique_ptr<char, Idn2Free> owned(raw);
  if (outcome.rc == IDN2_OK && raw != nullptr) outcome.output = raw;
  return outcome;
}

bool is_idna2008_only_rejection(int rc) {
  return rc == IDN2_DISALLOWED || rc == IDN2_CONTEXTO || rc == IDN2_CONTEXTO_NO_RULE ||
         rc == IDN2_UNASSIGNED;
}

Error idna_error(const char* what) {
  return make_error(std::string("the domain is not a valid internationalized name: ") + what);
}

// Stand-ins for the deviation characters ß and ς while transitional processing runs:
// Latin letters that are valid as they are, left-to-right like the letters they stand
// for, and that never compose with a neighbour. ZWJ and ZWNJ cannot stand in this way
// (their context rules need nontransitional processing), so such a label is refused.
constexpr char32_t kSharpSStandIn = 0x00F0;      // ð for ß
constexpr char32_t kFinalSigmaStandIn = 0x00FE;  // þ for ς

Result<std::u32string> protect_deviations(std::u32string label) {
  const bool has_stand_in = std::any_of(label.begin(), label.end(), [](char32_t c) {
    return c == kSharpSStandIn || c == kFinalSigmaStandIn;
  });
  for (char32_t& c : label) {
    if (!is_deviation(c)) continue;
    if (c == 0x200C || c == 0x200D || has_stand_in) {
      return idna_error("a label mixes a joiner or deviation character with a symbol");
    }
    c = c == 0x00DF ? kSharpSStandIn : kFinalSigmaStandIn;
  }
  return label;
}

void restore_deviations(std::u32string& label) {
  for (char32_t& c : label) {
    if (c == kSharpSStandIn) c = 0x00DF;
    if (c == kFinalSigmaStandIn) c = 0x03C2;
  }
}

bool is_too_big(int rc) {
  return rc == IDN2_PUNYCODE_BIG_OUTPUT || rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN;
}

bool has_rtl(const std::u32string& text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) {
    const FriBidiCharType t = fribidi_get_bidi_type(static_cast<FriBidiChar>(c));
    return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL || t == FRIBIDI_TYPE_AN;
  });
}

// Where a label too long for libidn2's buffers may be cut: before an ASCII letter (or
// digit, in a label without right-to-left text). An ASCII character never composes with
// what precedes it, never joins, and starts a label the way the Bidi rule wants, so the
// two halves map exactly as the whole would. Returns the cut nearest the middle, or 0.
std::size_t find_cut(const std::u32string& label) {
  const bool rtl = has_rtl(label);
  std::size_t best = 0;
  for (std::size_t i = 1; i < label.size(); ++i) {
    const char32_t c = label[i];
    const bool ok = c < 0x80 && (detail::is_ascii_alpha(static_cast<char>(c)) ||
                                 (!rtl && detail::is_ascii_digit(static_cast<char>(c))));
    if (!ok) continue;
    const auto distance = [&](std::size_t k) {
      return k > label.size() / 2 ? k - label.size() / 2 : label.size() / 2 - k;
    };
    if (best == 0 || distance(i) < distance(best)) best = i;
  }
  return best;
}

// UTS #46 mapping, normalization and validation of one label through libidn2. Returns
// the label's code points after processing.
Result<std::u32string> map_label(const std::u32string& label, int flags, int depth = 0) {
  Idn2Outcome outcome = run_idn2(label, flags | IDN2_NONTRANSITIONAL);
  std::u32string protected_label;
  bool deviations_protected = false;
  if (is_idna2008_only_rejection(outcome.rc)) {
    // Transitional processing would map ß and ς away: it sees stand-ins instead.
    Result<std::u32string> stand_ins = protect_deviations(label);
    if (!stand_ins) return stand_ins;
    deviations_protected = *stand_ins != label;
    protected_label = std::move(*stand_ins);
    outcome = run_idn2(protected_label, flags | IDN2_TRANSITIONAL);
  }
  if (is_too_big(outcome.rc) && depth < 16) {
    const std::size_t cut = find_cut(label);
    if (cut == 0) return idna_error("a label is too long");
    Result<std::u32string> head = map_label(label.substr(0, cut), flags, depth + 1);
    if (!head) return head;
    Result<std::u32string> tail = map_label(label.substr(cut), flags, depth + 1);
    if (!tail) return tail;
    return *head + *tail;
  }
  if (outcome.rc != IDN2_OK) return idna_error(idn2_strerror_name(outcome.rc));
  const std::string& ascii = outcome.output;
  if (ascii.find('.') != std::string::npos) return idna_error("a label maps to a dot");
  std::u32string code_points;
  if (ascii.starts_with("xn--")) {
    std::optional<std::vector<char32_t>> decoded =
        detail::punycode_decode(std::string_view(ascii).substr(4));
    if (!decoded) return idna_error("bad Punycode from the IDNA library");
    code_points.assign(decoded->begin(), decoded->end());
  } else {
    code_points.assign(ascii.begin(), ascii.end());
  }
  if (deviations_protected) restore_deviations(code_points);
  return code_points;
}

// Only for code points < 0x80.
std::string to_ascii_string(const std::u32string& ascii) {
  std::string out;
  out.reserve(ascii.size());
  for (char32_t c : ascii) out.push_back(static_cast<char>(c));
  return out;
}

bool starts_with_xn(const std::u32string& label) {
  return label.size() >= 4 && (label[0] == U'x' || label[0] == U'X') &&
         (label[1] == U'n' || label[1] == U'N') && label[2] == U'-' && label[3] == U'-';
}

Result<std::string> check_a_label(std::string_view label, bool be_strict);

// Maps, normalizes, validates and encodes one label that has non-ASCII code points (or
// is the decoded form of an "xn--" label). Returns the ASCII label.
Result<std::string> label_to_ascii(std::u32string label, bool be_strict) {
  const bool substitute_hyphens =
      !be_strict && std::any_of(label.begin(), label.end(), is_hyphen) &&
      std::find(label.begin(), label.end(), kHyphenStandIn) == label.end();
  if (substitute_hyphens) {
    for (char32_t& c : label) {
      if (is_hyphen(c)) c = kHyphenStandIn;
    }
  }
  Result<std::u32string> mapped = map_label(label, be_strict ? IDN2_USE_STD3_ASCII_RULES : 0);
  if (!mapped) return mapped.error();
  bool all_ascii = true;
  for (char32_t& c : *mapped) {
    if (substitute_hyphens && c == kHyphenStandIn) c = U'-';
    all_ascii = all_ascii && c < 0x80;
  }
  if (starts_with_xn(*mapped)) {
    // A label that reads "xn--" after mapping is an A-label: it must be ASCII Punycode
    // that decodes to a valid label.
    if (!all_ascii) return idna_error("an xn-- label contains non-ASCII characters");
    return check_a_label(to_ascii_string(*mapped), be_strict);
  }
  if (all_ascii) return to_ascii_string(*mapped);
  std::optional<std::string> encoded =
      detail::punycode_encode(std::vector<char32_t>(mapped->begin(), mapped->end()));
  if (!encoded) return idna_error("a label is too long to encode");
  return "xn--" + *encoded;
}

// An "xn--" label in a domain that also has non-ASCII text: it must decode to a valid
// label that encodes back to itself.
Result<std::string> check_a_label(std::string_view label, bool be_strict) {
  std::string lower(label);
  detail::ascii_lowercase_in_place(lower);
  std::optional<std::vector<char32_t>> decoded =
      detail::punycode_decode(std::string_view(lower).substr(4));
  if (!decoded || decoded->empty()) return idna_error("invalid Punycode");
  Result<std::string> again =
      label_to_ascii(std::u32string(decoded->begin(), decoded->end()), be_strict);
  if (!again || *again != lower) return idna_error("an xn-- label is not a valid label");
  return lower;
}

// The code points of an output label, for the Bidi rule.
std::vector<char32_t> label_code_points(const std::string& ascii) {
  if (ascii.starts_with("xn--")) {
    if (auto decoded = detail::punycode_decode(std::string_view(ascii).substr(4))) {
      return *decoded;
    }
  }
  return std::vector<char32_t>(ascii.begin(), ascii.end());
}

// RFC 5893 section 2, applied to every label when any label is right-to-left.
bool passes_bidi_rule(const std::vector<std::vector<char32_t>>& labels) {
  auto type = [](char32_t c) { return fribidi_get_bidi_type(static_cast<FriBidiChar>(c)); };
  bool bidi_domain = false;
  for (const auto& label : labels) {
    for (char32_t c : label) {
      const FriBidiCharType t = type(c);
      if (t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL || t == FRIBIDI_TYPE_AN) {
        bidi_domain = true;
      }
    }
  }
  if (!bidi_domain) return true;
  for (const auto& label : labels) {
    if (label.empty()) continue;
    const FriBidiCharType first = type(label.front());
    const bool rtl = first == FRIBIDI_TYPE_RTL || first == FRIBIDI_TYPE_AL;
    if (!rtl && first != FRIBIDI_TYPE_LTR) return false;  // rule 1
    bool has_en = false;
    bool has_an = false;
    for (char32_t c : label) {
      const FriBidiCharType t = type(c);
      const bool common = t == FRIBIDI_TYPE_EN || t == FRIBIDI_TYPE_ES || t == FRIBIDI_TYPE_CS ||
                          t == FRIBIDI_TYPE_ET || t == FRIBIDI_TYPE_ON || t == FRIBIDI_TYPE_BN ||
                          t == FRIBIDI_TYPE_NSM;
      if (rtl) {  // rule 2
        if (!common && t != FRIBIDI_TYPE_RTL && t != FRIBIDI_TYPE_AL && t != FRIBIDI_TYPE_AN) {
          return false;
        }
      } else if (!common && t != FRIBIDI_TYPE_LTR) {  // rule 5
        return false;
      }
      has_en = has_en || t == FRIBIDI_TYPE_EN;
      has_an = has_an || t == FRIBIDI_TYPE_AN;
    }
    // Rules 3 and 6: the last character that is not a nonspacing mark.
    auto last = std::find_if(label.rbegin(), label.rend(),
                             [&](char32_t c) { return type(c) != FRIBIDI_TYPE_NSM; });
    if (last == label.rend()) return false;
    const FriBidiCharType end = type(*last);
    if (rtl) {
      if (end != FRIBIDI_TYPE_RTL && end != FRIBIDI_TYPE_AL && end != FRIBIDI_TYPE_EN &&
          end != FRIBIDI_TYPE_AN) {
        return false;
      }
      if (has_en && has_an) return false;  // rule 4
    } else if (end != FRIBIDI_TYPE_LTR && end != FRIBIDI_TYPE_EN) {
      return false;
    }
  }
  return true;
}

// The extra checks of beStrict: STD3 ASCII rules, CheckHyphens, VerifyDnsLength.
bool passes_strict_checks(std::string_view ascii) {
  std::string_view domain = ascii;
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t start = 0;
  while (start <= domain.size()) {
    std::size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > 63) return false;
    for (char c : label) {
      if (!detail::is_ascii_alphanumeric(c) && c != '-') return false;
    }
    if (label.front() == '-' || label.back() == '-') return false;
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-' && !label.starts_with("xn--")) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
  if (domain.find('\0') != std::string_view::npos) return idna_error("NUL in the domain");
  if (detail::is_ascii(domain) && !be_strict) {
    // The URL Standard's shortcut: an ASCII domain is only lower-cased.
    std::string out(domain);
    detail::ascii_lowercase_in_place(out);
    return out;
  }

  std::u32string mapped;
  {
    const std::string valid =
        detail::is_valid_utf8(domain) ? std::string(domain) : detail::replace_invalid_utf8(domain);
    for (char32_t c : utf8_to_code_points(valid)) {
      append_with_newer_mappings(mapped, c);
    }
  }

  std::string result;
  std::vector<std::vector<char32_t>> labels;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < mapped.size() && !is_label_separator(mapped[end])) ++end;
    const std::u32string label = mapped.substr(start, end - start);
    const bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
    std::string ascii_label;
    if (ascii) {
      ascii_label.assign(label.begin(), label.end());
      if (detail::ascii_istarts_with(ascii_label, "xn--")) {
        Result<std::string> checked = check_a_label(ascii_label, be_strict);
        if (!checked) return checked.error();
        ascii_label = std::move(*checked);
      } else {
        detail::ascii_lowercase_in_place(ascii_label);
      }
    } else {
      Result<std::string> converted = label_to_ascii(label, be_strict);
      if (!converted) return converted.error();
      ascii_label = std::move(*converted);
    }
    labels.push_back(label_code_points(ascii_label));
    result += ascii_label;
    if (end >= mapped.size()) break;
    result.push_back('.');
    start = end + 1;
  }
  if (!passes_bidi_rule(labels)) return idna_error("a label breaks the Bidi rule");
  if (be_strict && !passes_strict_checks(result)) return idna_error("not a valid DNS name");
  return result;
}

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  if (!be_strict && detail::is_ascii(domain)) {
    // The common case in one pass: lower-case and look for forbidden code points.
    std::string out(domain);
    for (char& c : out) {
      if (is_forbidden_domain_code_point(c)) {
        return make_error("the host contains a forbidden character");
      }
      c = detail::to_ascii_lower(c);
    }
    if (out.empty()) return make_error("the host is empty");
    return out;
  }
  Result<std::string> result = uts46_to_ascii(domain, be_strict);
  if (!result) return result;
  if (result->empty()) return make_error("the host is empty");
  for (char c : *result) {
    if (is_forbidden_domain_code_point(c)) {
      return make_error("the host contains a forbidden character");
    }
  }
  return result;
}

}  // namespace corvane::url
