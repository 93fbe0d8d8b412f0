/*
 * Reads an app bundle's Info.plist and takes from it the string values of its top dictionary,
 * above all the name of the executable. Control runs from the folder to the text: the file is
 * opened step by step below the bundle, its type and size are checked, its bytes are collected,
 * and one PlistReader parses them. The reader is a recursive descent parser over a single string
 * with one shared position; whatever it does not expect ends the parse with an error that gives
 * that position. Values of other types are parsed to find where they end, but not kept. The
 * functions at the end build on the parsed result and refuse an executable name that is not a
 * plain file name.
 */
#include "corvane/bundle/info_plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>

#include "corvane/bundle_paths.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"
#include "corvane/utf8.h"

namespace corvane::bundle {
namespace {

// Far above any real Info.plist; a larger file is not read into memory.
constexpr std::size_t kMaxInfoPlistSize = 256 * 1024;
// Arrays and dictionaries nested deeper than this are refused.
constexpr int kMaxNesting = 32;

// The four characters XML counts as white space. Unlike std::isspace, this does not vary with the
// locale, leaves out vertical tab and form feed, and takes a negative char without harm.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The ASCII part of XML's names: what may start one, and what may follow.
bool is_name_start_char(char c) {
  return is_letter(c) || c == '_' || c == ':';
}

// Digits, '-' and '.' may follow but not start a name, so a tag written with the name 1a fails
// while a1 is read.
bool is_name_char(char c) {
  return is_name_start_char(c) || is_digit(c) || c == '-' || c == '.';
}

// XML's Char: what a document may hold, directly or through a character reference.
bool is_xml_char(char32_t c) {
  // The gaps are deliberate: control characters other than tab, LF and CR, the surrogates 0xD800
  // to 0xDFFF, and 0xFFFE and 0xFFFF are not XML characters. NUL is thereby kept out of every
  // parsed string.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are shifted, by the 32 that separates the cases in ASCII; bytes of multi-byte
    // characters compare as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A property list's integer, as the system's reader takes one: white space around an
// optional sign and decimal digits, or hexadecimal ones after "0x", within 64 bits (down
// to -2^63, up to 2^64 - 1).
bool is_plist_integer(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  // The size must exceed 2 so that "0x" without digits stays decimal, where the 'x' then fails the
  // digit test.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (base == 10 ? !is_digit(c) : !is_hex_digit(c)) return false;
    const unsigned digit = is_digit(c)              ? static_cast<unsigned>(c - '0')
                           : (c >= 'a' && c <= 'f') ? static_cast<unsigned>(c - 'a' + 10)
                                                    : static_cast<unsigned>(c - 'A' + 10);
    // Tests before multiplying, so that the 64-bit value cannot wrap. With 1844674407370955161
    // read so far, a further 5 passes, since (2^64 - 1 - 5) / 10 is that same number, and gives
    // 2^64 - 1; a further 6 lowers the limit by one and fails.
    if (magnitude > (UINT64_MAX - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // A negative number may have a magnitude of 2^63 exactly: -9223372036854775808 passes and
  // -9223372036854775809 does not.
  return !negative || magnitude <= (std::uint64_t{1} << 63);
}

// One tag as next_tag() found it. The name is a view into the reader's text, so a Tag must not
// outlive that text.
struct Tag {
  enum class Kind { open, close, empty };
  Kind kind = Kind::open;
  std::string_view name;
};

// A cursor over text it does not own: the string passed in must stay alive while read() runs. Use
// one reader for one read(), because top_keys_ is not cleared and a second pass would take the
// same keys for duplicates.
class PlistReader {
 public:
  explicit PlistReader(std::string_view text) : text_(text) {}

  Result<InfoPlist> read() {
    // Must come first. Once the whole text is known to be UTF-8, the later steps can go byte by
    // byte: the ASCII characters they look for never occur inside a multi-byte sequence.
    if (auto s = characters(); !s) return s.error();
    if (starts_with("\xEF\xBB\xBF")) pos_ += 3;  // a byte order mark
    // The declaration comes first or not at all: after white space "<?xml" would be a
    // processing instruction of a reserved name, which XML does not allow.
    if (starts_with("<?xml") && pos_ + 5 < text_.size() && is_space(text_[pos_ + 5])) {
      if (auto s = declaration(); !s) return s.error();
    }
    skip_space();
    if (starts_with("<!DOCTYPE")) {
      if (auto s = document_type(); !s) return s.error();
      skip_space();
    }
    // The top value has to be a dictionary with separate opening and closing tags; the empty-tag
    // form of dict has another kind and fails here. Attributes on the plist tag, such as its
    // version, are accepted and ignored.
    if (auto s = expect(Tag::Kind::open, "plist"); !s) return s.error();
    if (auto s = expect(Tag::Kind::open, "dict"); !s) return s.error();
    InfoPlist plist;
    // The top dictionary counts as nesting level 1, and it is the one call that passes a place to
    // collect strings.
    if (auto s = dict_body(1, &plist); !s) return s.error();
    if (auto s = expect(Tag::Kind::close, "plist"); !s) return s.error();
    skip_space();
    // White space may follow the closing plist tag, but a comment or a second element may not.
    if (pos_ != text_.size()) return fail("text after the property list");
    return plist;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  Error fail(const std::string& what) const {
    // The position is where the reader stood when it gave up, which can be past the culprit:
    // expect() fails only after the wrong tag has been consumed.
    return make_error("Info.plist is not a property list of the expected form: " + what +
                      " at byte " + std::to_string(pos_));
  }

  // substr throws when the position is beyond the end, so every step that advances pos_ must leave
  // it at text_.size() or less.
  bool starts_with(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // White space that XML requires here; false when there is none.
  bool required_space() {
    const std::size_t start = pos_;
    skip_space();
    return pos_ != start;
  }

  // Every character is one XML allows, in UTF-8, the encoding this reader reads.
  Status characters() {
    while (pos_ < text_.size()) {
      // A length of 0 marks a malformed sequence; it is tested before decode_utf8, which moves
      // pos_ over the character.
      if (utf8_sequence_length(text_, pos_) == 0) return fail("text that is not UTF-8");
      const std::size_t start = pos_;
      if (!is_xml_char(decode_utf8(text_, pos_))) {
        // Steps back so that the error names the first byte of the character and not the one after
        // it.
        pos_ = start;
        return fail("a character that XML does not allow");
      }
    }
    // Rewinds for the real parse, which starts at the first byte again.
    pos_ = 0;
    return {};
  }

  // The XML name at the position; empty when there is none.
  std::string_view read_name() {
    // A name that does not start properly leaves the position alone, so the callers see an empty
    // view and report the failure themselves.
    const std::size_t start = pos_;
    if (pos_ < text_.size() && is_name_start_char(text_[pos_])) {
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // A quoted literal; its text without the quotes.
  Result<std::string_view> literal() {
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
      return fail("a quoted value expected");
    }
    const char quote = text_[pos_++];
    // The literal ends at the same kind of quote that opened it, so a value in double quotes may
    // contain an apostrophe and the reverse.
    const std::size_t end = text_.find(quote, pos_);
    if (end == npos) return fail("an unterminated quoted value");
    const std::string_view value = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return value;
  }

  // ` name="value"` of the XML declaration, when `key` comes next.
  Result<std::optional<std::string_view>> declared(std::string_view key) {
    const std::size_t start = pos_;
    if (!required_space() || !starts_with(key)) {
      // Gives back the white space too, so that the next call, for the next possible key, finds
      // the space it requires.
      pos_ = start;
      return std::optional<std::string_view>();
    }
    pos_ += key.size();
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '=') return fail("a malformed XML declaration");
    ++pos_;
    skip_space();
    auto value = literal();
    if (!value) return value.error();
    return std::optional<std::string_view>(*value);
  }

  // <?xml version="1.x" encoding="..." standalone="..."?>. A declared encoding other than
  // UTF-8 fails: its text would not be read as it was written.
  Status declaration() {
    pos_ += 5;  // "<?xml"
    auto version = declared("version");
    if (!version) return version.error();
    // A missing version becomes an empty string, which the length test below refuses together with
    // "1.".
    const std::string_view number = version->value_or("");
    if (number.size() < 3 || !number.starts_with("1.") ||
        number.substr(2).find_first_not_of("0123456789") != npos) {
      return fail("an XML declaration without version 1.x");
    }
    auto encoding = declared("encoding");
    if (!encoding) return encoding.error();
    // A declaration without an encoding passes, as UTF-8 is XML's default. The comparison ignores
    // case, so "utf-8" is accepted.
    if (*encoding && !same_ignoring_ascii_case(**encoding, "UTF-8")) {
      return fail("the encoding " + std::string(**encoding) + ", which is not read");
    }
    // The three parts are asked for in the order XML fixes. One out of order is not picked up by
    // its own call and then stands where the end of the declaration is expected.
    auto standalone = declared("standalone");
    if (!standalone) return standalone.error();
    if (*standalone && **standalone != "yes" && **standalone != "no") {
      return fail("a malformed XML declaration");
    }
    skip_space();
    if (!starts_with("?>")) return fail("a malformed XML declaration");
    pos_ += 2;
    return {};
  }

  // <!DOCTYPE name>, with a SYSTEM or PUBLIC identifier. An internal subset could define
  // entities; none is read.
  Status document_type() {
    pos_ += 9;  // "<!DOCTYPE"
    if (!required_space() || read_name().empty()) return fail("a malformed document type");
    const std::size_t before = pos_;
    const bool spaced = required_space();
    if (spaced && (starts_with("SYSTEM") || starts_with("PUBLIC"))) {
      const bool is_public = starts_with("PUBLIC");
      // Both keywords are six characters long.
      pos_ += 6;
      if (is_public) {
        if (!required_space()) return fail("a malformed document type");
        auto public_id = literal();
        if (!public_id) return public_id.error();
        constexpr std::string_view kPublicIdPunctuation = " \r\n-'()+,./:=?;!*#@$_%";
        for (const char c : *public_id) {
          if (!is_letter(c) && !is_digit(c) && kPublicIdPunctuation.find(c) == npos) {
            return fail("a malformed document type");
          }
        }
      }
      if (!required_space()) return fail("a malformed document type");
      auto system_id = literal();
      if (!system_id) return system_id.error();
    } else {
      // Nothing usable followed the name, so the space is given back and the closing bracket is
      // looked for. With an internal subset the next character is '[', and the test below fails.
      pos_ = before;
    }
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '>') return fail("unexpected document type");
    ++pos_;
    return {};
  }

  // The next tag, after white space. Text other than white space before it fails.
  Result<Tag> next_tag() {
    skip_space();
    if (pos_ >= text_.size()) return fail("unexpected end");
    if (text_[pos_] != '<') return fail("unexpected text");
    ++pos_;
    Tag tag;
    if (pos_ < text_.size() && text_[pos_] == '/') {
      tag.kind = Tag::Kind::close;
      ++pos_;
    } else if (pos_ < text_.size() && (text_[pos_] == '!' || text_[pos_] == '?')) {
      // Refused wherever a tag may stand, also inside a string's text, because text() stops at the
      // same '<' that begins them.
      return fail("comments, CDATA and processing instructions are not read");
    }
    tag.name = read_name();
    if (tag.name.empty()) return fail("a tag without a name");
    // Names seen in this tag alone, since XML forbids repeating an attribute within one tag.
    std::set<std::string_view> attributes;
    for (;;) {
      // Remembered before the next character is judged: space is optional before the end of the
      // tag but required before an attribute, so a="1"b="2" fails.
      const bool spaced = required_space();
      if (pos_ >= text_.size()) return fail("unterminated tag");
      if (text_[pos_] == '>') {
        ++pos_;
        return tag;
      }
      // Only an opening tag can turn into an empty one. A slash at the end of a closing tag drops
      // to the check below and fails.
      if (text_[pos_] == '/' && tag.kind == Tag::Kind::open) {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>') return fail("unterminated tag");
        pos_ += 2;
        tag.kind = Tag::Kind::empty;
        return tag;
      }
      if (tag.kind == Tag::Kind::close) return fail("attributes on a closing tag");
      if (!spaced) return fail("an attribute without white space before it");
      auto attribute_name = attribute();
      if (!attribute_name) return attribute_name.error();
      if (!attributes.insert(*attribute_name).second) return fail("an attribute given twice");
    }
  }

  // name="value" or name='value'; attributes are read over, never used. Its name.
  Result<std::string_view> attribute() {
    const std::string_view attribute_name = read_name();
    if (attribute_name.empty()) return fail("unexpected character in a tag");
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '=') return fail("an attribute without a value");
    ++pos_;
    skip_space();
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
      return fail("an unquoted attribute value");
    }
    auto value = literal();
    if (!value) return value.error();
    // No references are replaced in attribute values, so an ampersand fails here even as part of a
    // well-formed reference.
    if (value->find_first_of("<&") != npos) return fail("a malformed attribute value");
    return attribute_name;
  }

  Status expect(Tag::Kind kind, std::string_view name) {
    auto tag = next_tag();
    if (!tag) return tag.error();
    // The kind must match as well as the name: an empty tag does not stand in for an opening one.
    if (tag->kind != kind || tag->name != name) {
      return fail(std::string(kind == Tag::Kind::close ? "</" : "<") + std::string(name) +
                  "> expected");
    }
    return {};
  }

  // Character data up to the next tag, with its references replaced.
  Result<std::string> text() {
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '<') {
      const char c = text_[pos_];
      if (c == '\r') {
        // XML reads a line end written CR LF, or CR alone, as LF.
        out += '\n';
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        continue;
      }
      // XML forbids this sequence in character data outside CDATA. A lone ']' is ordinary text.
      if (c == ']' && starts_with("]]>")) return fail("\"]]>\" in text");
      if (c != '&') {
        out += c;
        ++pos_;
        continue;
      }
      const std::size_t end = text_.find(';', pos_);
      if (end == npos) return fail("an unterminated reference");
      // The part between '&' and ';'. For the lt reference at byte 10, end is 13 and the name is
      // the two bytes from 11.
      const std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
      if (name == "amp") {
        out += '&';
      } else if (name == "lt") {
        out += '<';
      } else if (name == "gt") {
        out += '>';
      } else if (name == "quot") {
        out += '"';
      } else if (name == "apos") {
        out += '\'';
      } else if (auto code = character_reference(name)) {
        append_utf8(out, *code);
      } else {
        return fail("an unknown reference &" + std::string(name) + ";");
      }
      // Continues after the ';'. What was put into out is not scanned again, so an escaped
      // ampersand followed by "lt;" yields those four characters and not a '<'.
      pos_ = end + 1;
    }
    // Text has to be followed by a tag, so running into the end of the document means that the
    // value was never closed.
    if (pos_ >= text_.size()) return fail("unexpected end");
    return out;
  }

  // "#65" or "#x41": a character XML allows.
  static std::optional<char32_t> character_reference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    // Only a lower-case x marks hexadecimal, as in XML, although the digits may have either case.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t code = 0;
    for (char c : digits) {
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      // Cannot overflow 32 bits: the code was at most 0x10FFFF after the previous digit, so it is
      // at most 0x10FFFFF here, before the limit is tested again.
      code = code * (hex ? 16 : 10) + digit;
      if (code > 0x10FFFF) return std::nullopt;  // leading zeros stay within range
    }
    // Keeps references to the same rule as characters written directly: "#0" and the surrogate
    // "#xD800" are refused.
    if (!is_xml_char(code)) return std::nullopt;
    return code;
  }

  // Text, then the closing tag of `name`.
  Result<std::string> text_until_close(std::string_view name) {
    auto content = text();
    if (!content) return content.error();
    if (auto s = expect(Tag::Kind::close, name); !s) return s.error();
    return content;
  }

  // Entries of a dictionary whose opening tag has been read, up to its closing tag. `out`
  // collects the string values (the top dictionary only).
  Status dict_body(int depth, InfoPlist* out) {
    for (;;) {
      auto tag = next_tag();
      if (!tag) return tag.error();
      // The closing tag is accepted only where a key could start, so a key without a value fails
      // in value_body().
      if (tag->kind == Tag::Kind::close && tag->name == "dict") return {};
      if (tag->kind != Tag::Kind::open || tag->name != "key") return fail("<key> expected");
      auto key = text_until_close("key");
      if (!key) return key.error();
      auto value = next_tag();
      if (!value) return value.error();
      std::optional<std::string> string_value;
      if (auto s = value_body(*value, depth, &string_value); !s) return s;
      if (out) {
        // Checked against keys of all types, not against out->strings, which would miss a key
        // given first with an integer and then with a string. The insert copies the key, which the
        // next line moves away.
        if (!top_keys_.insert(*key).second) return fail("the key " + *key + " given twice");
        if (string_value) out->strings.emplace(std::move(*key), std::move(*string_value));
      }
    }
  }

  // The rest of a value whose opening (or empty) tag has been read.
  Status value_body(const Tag& tag, int depth, std::optional<std::string>* string_value) {
    const std::string_view name = tag.name;
    const bool empty = tag.kind == Tag::Kind::empty;
    if (tag.kind == Tag::Kind::close) return fail("a value expected");
    if (name == "true" || name == "false") {
      // The long form must close at once, with nothing but white space between the two tags.
      return empty ? Status{} : expect(Tag::Kind::close, name);
    }
    if (name == "string") {
      if (empty) {
        *string_value = std::string();
        return {};
      }
      auto content = text_until_close(name);
      if (!content) return content.error();
      *string_value = std::move(*content);
      return {};
    }
    if (name == "integer") {
      if (empty) return fail("an empty <integer>");
      auto content = text_until_close(name);
      if (!content) return content.error();
      // The number is checked but not returned; the caller sees only that the key had no string
      // value.
      if (!is_plist_integer(*content)) return fail("an <integer> that is not an integer");
      return {};
    }
    if (name == "real" || name == "date" || name == "data") {
      // The text of these types is read over without checking its form, though its characters and
      // references still have to be valid.
      if (empty) return {};
      auto content = text_until_close(name);
      if (!content) return content.error();
      return {};
    }
    if (name == "array" || name == "dict") {
      // Bounds the recursion between value_body() and dict_body(), so input cannot exhaust the
      // stack. The top dictionary is level 1, so 32 levels are read, and an array or dictionary
      // directly inside level 32 fails, even an empty one.
      if (depth >= kMaxNesting) return fail("values nested too deeply");
      if (empty) return {};
      // With no place to collect them, strings in nested dictionaries are dropped and cannot be
      // mistaken for top-level keys.
      if (name == "dict") return dict_body(depth + 1, nullptr);
      for (;;) {
        auto item = next_tag();
        if (!item) return item.error();
        if (item->kind == Tag::Kind::close && item->name == "array") return {};
        // value_body() needs somewhere to put a string; those in arrays are discarded.
        std::optional<std::string> ignored;
        if (auto s = value_body(*item, depth + 1, &ignored); !s) return s;
      }
    }
    return fail("an unknown value <" + std::string(name) + ">");
  }

  std::string_view text_;
  // Byte offset of the next unread character, shared by all the methods; each leaves it just after
  // what it consumed.
  std::size_t pos_ = 0;
  std::set<std::string, std::less<>> top_keys_;  // of values of any type
};

}  // namespace

// Gives no value both for an absent key and for one whose value is not a string; an empty string
// counts as a value.
std::optional<std::string> InfoPlist::string(std::string_view key) const {
  auto it = strings.find(key);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

Result<InfoPlist> parse_info_plist(std::string_view xml) {
  return PlistReader(xml).read();
}

Result<InfoPlist> read_info_plist(int bundle_fd) {
  // Opened relative to the descriptor, so renaming the bundle's folder meanwhile does not redirect
  // the read. A symbolic link in place of the folder fails.
  UniqueFd contents(
      ::openat(bundle_fd, kBundleContents, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!contents.valid()) return os_error("Could not open Contents", errno);
  // Non-blocking: a FIFO in its place must not hold the reader; it is refused below.
  UniqueFd file(
      ::openat(contents.get(), "Info.plist", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return os_error("Could not open Contents/Info.plist", errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return os_error("Could not read Contents/Info.plist", errno);
  // Type and size come from the open descriptor and not from a path, so they describe the very
  // file that is read below.
  if (!S_ISREG(status.st_mode)) return make_error("Contents/Info.plist is not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxInfoPlistSize) {
    return make_error("Contents/Info.plist is larger than " + std::to_string(kMaxInfoPlistSize) +
                      " bytes");
  }
  std::string xml;
  char block[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("Could not read Contents/Info.plist", errno);
    }
    if (got == 0) break;
    xml.append(block, static_cast<std::size_t>(got));
    // Checked again while reading, because the file may have grown since fstat. The buffer can
    // exceed the limit by at most one block before this stops it; exactly 262144 bytes are still
    // accepted.
    if (xml.size() > kMaxInfoPlistSize) {
      return make_error("Contents/Info.plist is larger than " + std::to_string(kMaxInfoPlistSize) +
                        " bytes");
    }
  }
  return parse_info_plist(xml);
}

Result<InfoPlist> read_info_plist(const std::filesystem::path& bundle) {
  // O_NOFOLLOW concerns only the last component of the path; links in the folders leading to it
  // are followed.
  UniqueFd folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return os_error("Could not open " + bundle.string(), errno);
  return read_info_plist(folder.get());
}

Result<std::string> executable_name(const InfoPlist& plist) {
  auto name = plist.string(kBundleExecutableKey);
  // A missing key, a value of another type and an empty string all give this error.
  if (!name || name->empty()) return make_error("its Info.plist names no executable");
  // A control character (a line break or tab, which XML text may hold) makes no name a
  // program is started by, and would reach messages and logs as it stands.
  const bool control = std::any_of(name->begin(), name->end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would pass for
    // control characters: 0xC3 would compare as -61, below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (control) return make_error("its executable name holds a control character");
  // Limits the name to a single path component, so that joining it to a folder cannot lead to a
  // subfolder, the folder itself or its parent.
  if (name->find('/') != std::string::npos || *name == "." || *name == "..") {
    return make_error("its executable name \"" + *name + "\" is not a file name");
  }
  return std::move(*name);
}

Result<std::filesystem::path> bundle_executable(const std::filesystem::path& bundle) {
  auto plist = read_info_plist(bundle);
  if (!plist) return plist.error();
  auto name = executable_name(*plist);
  // executable_name() does not know the path and words its messages to follow one, beginning with
  // "its"; the bundle is put in front here.
  if (!name) return make_error(bundle.string() + ": " + name.error().message);
  return executable_in_bundle(bundle, *name);
}

std::string_view program_bundle_identifier() {
  return CORVANE_BUNDLE_IDENTIFIER;
}

}  // namespace corvane::bundle
