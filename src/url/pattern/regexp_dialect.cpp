/*
 * Rewrites a JavaScript regular expression, read by the rules of "v" mode, into RE2 source, or
 * explains why it cannot. A recursive-descent pass walks the text once, from alternatives through
 * terms to atoms and classes, and appends output as it goes. Malformed input is reported as not
 * valid, while valid features without a translation are reported as unsupported. The methods share
 * a cursor, the output and a sticky failure flag, so callers have to check the flag before they go
 * on after a step that can fail.
 */
#include "pattern/regexp_dialect.h"

#include <cstdio>
#include <optional>

#include "pattern/code_points.h"

namespace corvane::url::pattern {

namespace {

// '/' is not in this set, so the places that accept it after a backslash test for it separately.
constexpr std::string_view kSyntaxCharacters = "^$\\.*+?()[]{}|";
// Characters that "v" mode lets a class escape with a backslash beyond the syntax ones.
constexpr std::string_view kClassSetReservedPunctuators = "&-!#%,:;<=>@`~";
// Doubled, these are reserved inside a "v"-mode class.
constexpr std::string_view kClassSetDoublePunctuators = "&!#$%*+,.:;<=>?@^`~";
// Unescaped, these are syntax errors inside a "v"-mode class.
constexpr std::string_view kClassSetSyntaxCharacters = "()[]{}/-\\|";

// Nesting deeper than this is refused rather than risk deep recursion here and in
// RE2's compiler.
constexpr int kMaxNesting = 64;
// Repetition counts above this are refused: RE2 unrolls counted repetition and refuses
// counts above 1000 itself.
constexpr unsigned long kMaxRepetition = 1000;

// The '\0' that peek() gives past the end is in none of the sets used here, so it never counts as
// a member.
bool contains(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// The result has four characters, as in "\x2D" for '-', which with the terminating NUL fill the
// buffer exactly.
std::string hex_escape(unsigned char byte) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  return buffer;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Holds the state of a single translation. Most methods return nothing and report trouble through
// failed_; whatever out_ holds at that point is discarded by run().
class Translator {
 public:
  // source_ is a view, so the text must outlive the translator.
  Translator(std::string_view source, std::size_t group_count)
      : source_(source), group_count_(group_count) {}

  Result<std::string> run() {
    for (const char c : source_) {
      if (static_cast<unsigned char>(c) >= 0x80) return invalid("it has a non-ASCII character");
    }
    disjunction(0);
    // The top-level disjunction stops early only at a ')' that no group opened.
    if (!failed_ && pos_ < source_.size()) invalid("it has an unmatched ')'");
    if (failed_) return make_error(std::move(message_));
    return std::move(out_);
  }

 private:
  // --- failure ---------------------------------------------------------------------
  Error invalid(const std::string& why) {
    fail("the regular expression \"" + std::string(source_) + "\" is not valid: " + why);
    return make_error(message_);
  }
  void unsupported(const std::string& feature) {
    fail("the regular expression \"" + std::string(source_) + "\" uses " + feature +
         ", which this URL pattern matcher does not support");
  }
  // The first failure is kept, because later ones may only be consequences of it.
  void fail(std::string message) {
    if (!failed_) message_ = std::move(message);
    failed_ = true;
  }

  bool at_end() const { return pos_ >= source_.size(); }
  // Reading past the end gives '\0' instead of failing, which lets callers look ahead freely.
  // Where a real NUL must be told from the end, at_end() or has() decides.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }
  bool has(std::size_t ahead) const { return pos_ + ahead < source_.size(); }

  // --- structure ---------------------------------------------------------------------
  void disjunction(int depth) {
    // The top level has depth 0, so 64 nested groups pass and the 65th is refused before its
    // content is read.
    if (depth > kMaxNesting) {
      unsupported("groups nested more than " + std::to_string(kMaxNesting) + " deep");
      return;
    }
    alternative(depth);
    // Empty alternatives are allowed: "a|" comes out unchanged.
    while (!failed_ && !at_end() && peek() == '|') {
      out_.push_back('|');
      ++pos_;
      alternative(depth);
    }
  }

  // Leaves '|' and ')' for the caller to consume. The loop ends because term() either moves the
  // cursor forward or records a failure.
  void alternative(int depth) {
    while (!failed_ && !at_end() && peek() != '|' && peek() != ')') term(depth);
  }

  void term(int depth) {
    const char c = peek();
    // Assertions: never quantifiable in "v" mode.
    if (c == '^' || c == '$') {
      out_.push_back(c);
      ++pos_;
      reject_quantifier();
      return;
    }
    // Word boundaries must be caught before atom(), whose escape handling does not know them;
    // inside a class "\b" means backspace instead.
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      out_.push_back('\\');
      out_.push_back(peek(1));
      pos_ += 2;
      reject_quantifier();
      return;
    }
    if (c == '(') {
      group(depth);
      return;
    }
    atom();
    if (!failed_) quantifier();
  }

  // Accepts only "(?:...)". The group reads its own quantifier after the ')', since term() returns
  // without doing so.
  void group(int depth) {
    ++pos_;  // '('
    if (peek() != '?') {
      // The pattern tokenizer already refuses these; keep the rule here as well.
      invalid("capturing groups are not allowed; use \"(?:...)\"");
      return;
    }
    const char kind = peek(1);
    if (kind == ':') {
      out_ += "(?:";
      pos_ += 2;
    } else if (kind == '=' || kind == '!') {
      // Look-around cannot be matched in linear time; the matcher refuses it.
      unsupported("lookahead");
      return;
    } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
      unsupported("lookbehind");
      return;
    } else if (kind == '<') {
      unsupported("a named group");
      return;
    } else if (kind == 'i' || kind == 'm' || kind == 's' || kind == '-') {
      unsupported("an inline modifier group");
      return;
    } else {
      invalid("\"(?" + std::string(1, kind) + "\" is not a group");
      return;
    }
    disjunction(depth + 1);
    if (failed_) return;
    // The inner disjunction stops at ')' or at the end of the text, where peek() gives '\0', so
    // anything else here is an unclosed group.
    if (peek() != ')') {
      invalid("a group is not closed");
      return;
    }
    out_.push_back(')');
    ++pos_;
    quantifier();
  }

  void atom() {
    const char c = peek();
    if (c == '.') {
      // Any code unit but a line terminator, as in JavaScript (RE2's "." takes "\r").
      out_ += "[^\\n\\r]";
      ++pos_;
      return;
    }
    if (c == '[') {
      character_class();
      return;
    }
    // atom_escape() expects the cursor on the character after the backslash.
    if (c == '\\') {
      ++pos_;
      atom_escape();
      return;
    }
    if (c == '*' || c == '+' || c == '?') {
      invalid("a quantifier has nothing to repeat");
      return;
    }
    // Of the syntax characters only ']', '{' and '}' can get this far; the others are handled
    // above or by the callers.
    if (contains(kSyntaxCharacters, c)) {
      invalid(std::string("an unescaped '") + c + "'");
      return;
    }
    emit_literal(static_cast<unsigned char>(c));
    ++pos_;
  }

  // Letters and digits are copied, and everything else is written in hex, so that no literal can
  // be taken for RE2 syntax: '-' becomes "\x2D".
  void emit_literal(unsigned char c) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (plain) {
      out_.push_back(static_cast<char>(c));
    } else {
      out_ += hex_escape(c);
    }
  }

  void emit_code_point(char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate: no input text (UTF-8, a scalar value string) contains one.
      out_ += "[^\\s\\S]";
      return;
    }
    if (cp < 0x80) {
      emit_literal(static_cast<unsigned char>(cp));
      return;
    }
    std::string bytes;
    append_utf8(bytes, cp);
    // The bytes are grouped so that a following quantifier repeats the whole character: U+00E9
    // becomes "(?:\xC3\xA9)", and a "+" after it covers both bytes.
    out_ += "(?:";
    for (const char b : bytes) out_ += hex_escape(static_cast<unsigned char>(b));
    out_ += ")";
  }

  void atom_escape() {
    if (at_end()) {
      invalid("it ends with a backslash");
      return;
    }
    const char c = peek();
    if (contains("dDsSwW", c)) {
      out_.push_back('\\');
      out_.push_back(c);
      ++pos_;
      return;
    }
    if (c == 'p' || c == 'P') {
      unsupported("a Unicode property escape");
      return;
    }
    if (c == 'k') {
      if (peek(1) == '<') {
        unsupported("a named backreference");
      } else {
        invalid("\"\\k\" is not an escape");
      }
      return;
    }
    // Both outcomes are failures; the number only decides which message is given. With two groups,
    // "\2" is an unsupported backreference, and "\12" names a group that does not exist.
    if (c >= '1' && c <= '9') {
      unsigned long number = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        number = number * 10 + static_cast<unsigned long>(peek() - '0');
        ++pos_;
        // Stopping here also keeps a long run of digits from overflowing the number.
        if (number > group_count_) break;
      }
      if (number > group_count_) {
        invalid("a backreference names a group that does not exist");
        return;
      }
      // A backreference cannot be matched in linear time; the matcher refuses it.
      unsupported("a backreference");
      return;
    }
    // An escaped syntax character keeps its backslash, so it stays a literal in the output.
    if (contains(kSyntaxCharacters, c) || c == '/') {
      out_.push_back('\\');
      out_.push_back(c);
      ++pos_;
      return;
    }
    std::optional<char32_t> cp = character_escape();
    if (cp) emit_code_point(*cp);
  }

  // CharacterEscape after the backslash: control escapes, \cX, \0, \xHH, \uHHHH, \u{...}.
  // Returns the code point, or nothing after recording the failure.
  std::optional<char32_t> character_escape() {
    const char c = peek();
    switch (c) {
      case 'f':
        ++pos_;
        return U'\f';
      case 'n':
        ++pos_;
        return U'\n';
      case 'r':
        ++pos_;
        return U'\r';
      case 't':
        ++pos_;
        return U'\t';
      case 'v':
        ++pos_;
        return U'\v';
      case 'c': {
        const char letter = peek(1);
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
          invalid("\"\\c\" is not followed by a letter");
          return std::nullopt;
        }
        pos_ += 2;
        // Upper and lower case give the same control character: 'J' is 74 and 'j' is 106, and both
        // leave 10, a line feed.
        return static_cast<char32_t>(letter % 32);
      }
      case '0':
        // "\0" stands for NUL only when no digit follows.
        if (peek(1) >= '0' && peek(1) <= '9') {
          invalid("an octal escape");
          return std::nullopt;
        }
        ++pos_;
        return U'\0';
      case 'x': {
        const int high = hex_value(peek(1));
        const int low = hex_value(peek(2));
        if (!has(2) || high < 0 || low < 0) {
          invalid("\"\\x\" is not followed by two hex digits");
          return std::nullopt;
        }
        pos_ += 3;
        return static_cast<char32_t>(high * 16 + low);
      }
      case 'u':
        return unicode_escape();
      default:
        break;
    }
    invalid(std::string("\"\\") + c + "\" is not an escape");
    return std::nullopt;
  }

  std::optional<char32_t> unicode_escape() {
    ++pos_;  // 'u'
    if (peek() == '{') {
      ++pos_;
      char32_t value = 0;
      std::size_t digits = 0;
      while (!at_end() && hex_value(peek()) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_value(peek()));
        ++pos_;
        if (value > 0x10FFFF) break;
        ++digits;
      }
      if (digits == 0 || value > 0x10FFFF || peek() != '}') {
        invalid("a \"\\u{...}\" escape is malformed");
        return std::nullopt;
      }
      ++pos_;
      return value;
    }
    std::optional<char32_t> first = four_hex_digits();
    if (!first) return std::nullopt;
    // A surrogate pair written as two escapes is one code point.
    if (*first >= 0xD800 && *first <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      const std::optional<char32_t> second = peek_four_hex_digits(2);
      if (second && *second >= 0xDC00 && *second <= 0xDFFF) {
        pos_ += 6;
        return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
      }
    }
    return first;
  }

  // Looks at four digits from the given offset without moving the cursor, so a caller can still
  // decide not to take them.
  std::optional<char32_t> peek_four_hex_digits(std::size_t offset) const {
    char32_t value = 0;
    for (std::size_t i = offset; i < offset + 4; ++i) {
      const int digit = hex_value(peek(i));
      if (!has(i) || digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  std::optional<char32_t> four_hex_digits() {
    const std::optional<char32_t> value = peek_four_hex_digits(0);
    if (!value) {
      invalid("a \"\\u\" escape is not followed by four hex digits");
      return std::nullopt;
    }
    pos_ += 4;
    return value;
  }

  void reject_quantifier() {
    if (!at_end() && contains("*+?{", peek())) invalid("an assertion cannot be repeated");
  }

  // Copies an optional quantifier. No quantifier at all is fine and leaves the output as it is.
  void quantifier() {
    if (at_end()) return;
    const char c = peek();
    if (c == '*' || c == '+' || c == '?') {
      out_.push_back(c);
      ++pos_;
    } else if (c == '{') {
      counted_repetition();
      if (failed_) return;
    } else {
      return;
    }
    // A '?' straight after a quantifier makes it lazy and belongs to it. Any further quantifier,
    // as in "a**" or "a+{2}", has nothing to repeat.
    if (peek() == '?') {
      out_.push_back('?');
      ++pos_;
    }
    if (!at_end() && contains("*+?{", peek())) invalid("a quantifier has nothing to repeat");
  }

  void counted_repetition() {
    ++pos_;  // '{'
    const std::optional<unsigned long> low = decimal();
    if (!low) {
      invalid("a '{' does not start a repetition count");
      return;
    }
    // A single count is both bounds: "{3}" means from 3 to 3. In "{3,}" the upper bound is ignored
    // through open_ended.
    std::optional<unsigned long> high = low;
    bool open_ended = false;
    if (peek() == ',') {
      ++pos_;
      if (peek() == '}') {
        open_ended = true;
      } else {
        high = decimal();
        if (!high) {
          invalid("a repetition count is malformed");
          return;
        }
      }
    }
    if (peek() != '}') {
      invalid("a repetition count is not closed");
      return;
    }
    ++pos_;
    if (!open_ended && *high < *low) {
      invalid("a repetition count is out of order");
      return;
    }
    if (*low > kMaxRepetition || (!open_ended && *high > kMaxRepetition)) {
      unsupported("a repetition count above " + std::to_string(kMaxRepetition));
      return;
    }
    // Written anew from the parsed numbers, so "{02,2}" comes out as "{2}" and "{2,}" stays open.
    out_ += "{" + std::to_string(*low);
    if (open_ended) {
      out_ += ",";
    } else if (*high != *low) {
      out_ += "," + std::to_string(*high);
    }
    out_ += "}";
  }

  // Returns nothing, and consumes nothing, when the cursor is not on a digit.
  std::optional<unsigned long> decimal() {
    if (at_end() || peek() < '0' || peek() > '9') return std::nullopt;
    unsigned long value = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      // The value stops growing once it is above the limit, so it is at most 1000 * 10 + 9 = 10009
      // and cannot overflow. The remaining digits are still consumed, which leaves the cursor
      // after the number.
      if (value <= kMaxRepetition) value = value * 10 + static_cast<unsigned long>(peek() - '0');
      ++pos_;
    }
    return value;
  }

  // --- classes ("v" mode) ------------------------------------------------------------
  void character_class() {
    ++pos_;  // '['
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++pos_;
    }
    // The items are collected apart from out_, because the form of the output depends on whether
    // the class turns out to be empty.
    std::string items;
    bool empty = true;
    for (;;) {
      if (at_end()) {
        invalid("a class is not closed");
        return;
      }
      const char c = peek();
      // The first unescaped ']' closes the class, even directly after the '['.
      if (c == ']') {
        ++pos_;
        break;
      }
      if (c == '[') {
        unsupported("a nested class");
        return;
      }
      // Only the doubled forms are operators; a single '&' goes on to be read as an ordinary
      // character.
      if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-')) {
        unsupported("a class set operation");
        return;
      }
      // A class escape (\d, \w, ...) stands for a set and cannot end a range.
      if (c == '\\' && contains("dDsSwW", peek(1))) {
        items.push_back('\\');
        items.push_back(peek(1));
        pos_ += 2;
        empty = false;
        // "[\d-z]" is refused here, while "\d--" passes on to the next round, where the "--" is
        // reported as a set operation.
        if (peek() == '-' && peek(1) != '-') {
          invalid("a class range starts with a class escape");
          return;
        }
        continue;
      }
      const std::optional<char32_t> low = class_character();
      if (!low) return;
      char32_t high = *low;
      // A single '-' after a character must start a range, so "[a-]" is an error and a literal '-'
      // has to be escaped.
      if (peek() == '-' && peek(1) != '-') {
        ++pos_;
        if (peek() == ']') {
          invalid("a class has an unescaped '-'");
          return;
        }
        if (peek() == '\\' && contains("dDsSwW", peek(1))) {
          invalid("a class range ends with a class escape");
          return;
        }
        const std::optional<char32_t> end = class_character();
        if (!end) return;
        high = *end;
        if (high < *low) {
          invalid("a class range is out of order");
          return;
        }
      }
      // An item is written as one byte escape, but a code point from 0x80 up takes several bytes
      // in UTF-8, so it cannot be a single class item.
      if (*low >= 0x80 || high >= 0x80) {
        unsupported("a non-ASCII code point in a class");
        return;
      }
      // Both ends are in hex, so an escaped ']' or '^' cannot be read as class syntax: "[a-f]"
      // becomes "[\x61-\x66]".
      items += hex_escape(static_cast<unsigned char>(*low));
      if (high != *low) items += "-" + hex_escape(static_cast<unsigned char>(high));
      empty = false;
    }
    // RE2 does not read "[]" and "[^]" as JavaScript does.
    if (empty) {
      // "[]" matches nothing and "[^]" matches any character, so each is spelled through the pair
      // "\s\S", which covers everything.
      out_ += negated ? "[\\s\\S]" : "[^\\s\\S]";
      return;
    }
    out_ += negated ? "[^" : "[";
    out_ += items;
    out_ += "]";
  }

  // One ClassSetCharacter, escaped or not.
  std::optional<char32_t> class_character() {
    // Returns the character's code point and moves past it, or returns nothing after recording a
    // failure. Set escapes such as "\d" have to be handled by the caller first, because here they
    // are not valid escapes.
    const char c = peek();
    if (c == '\\') {
      ++pos_;
      if (at_end()) {
        invalid("it ends with a backslash");
        return std::nullopt;
      }
      const char e = peek();
      if (e == 'p' || e == 'P') {
        unsupported("a Unicode property escape");
        return std::nullopt;
      }
      if (e == 'q') {
        unsupported("a class string disjunction");
        return std::nullopt;
      }
      if (e == 'b') {
        ++pos_;
        return U'\b';
      }
      if (contains(kSyntaxCharacters, e) || e == '/' || contains(kClassSetReservedPunctuators, e)) {
        ++pos_;
        return static_cast<char32_t>(e);
      }
      return character_escape();
    }
    // One '!' is an ordinary character, but "!!" is reserved.
    if (contains(kClassSetDoublePunctuators, c) && peek(1) == c) {
      invalid(std::string("a class has a doubled '") + c + "'");
      return std::nullopt;
    }
    if (contains(kClassSetSyntaxCharacters, c)) {
      invalid(std::string("a class has an unescaped '") + c + "'");
      return std::nullopt;
    }
    ++pos_;
    return static_cast<char32_t>(static_cast<unsigned char>(c));
  }

  std::string_view source_;
  std::size_t group_count_;
  std::size_t pos_ = 0;
  std::string out_;
  bool failed_ = false;
  std::string message_;
};

}  // namespace

// Each call gets a fresh translator, since run() moves its output away. The group count serves
// only to tell an unsupported backreference from one to a group that does not exist.
Result<std::string> translate_regexp(std::string_view source, std::size_t group_count) {
  return Translator(source, group_count).run();
}

}  // namespace corvane::url::pattern
