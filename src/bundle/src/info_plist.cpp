/*
 * Extracts the top-level string values from a bundle's Info.plist and derives the executable's
 * path from them. read_info_plist() opens the file step by step below the bundle folder and reads
 * it up to a size limit; parse_info_plist() then hands the text to PlistReader, a strict
 * single-pass parser for the XML form. The parser moves one position forward through the text, and
 * anything it does not expect ends it with an error. Values of other types are read over but not
 * kept.
 */
#include "corvane/bundle/info_plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The four white space characters of XML. std::isspace() would depend on the locale and is
// undefined for negative char values.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':' || c == '.';
}

// A tag as read by next_tag(). `name` is a view into the parsed text, not a copy, and `empty`
// stands for the self-closing form such as <true/>.
struct Tag {
  enum class Kind { open, close, empty };
  Kind kind = Kind::open;
  std::string_view name;
};

// A recursive descent reader for one text and one call of read(), since neither the position nor
// the collected keys are reset. It keeps a view, so the text must outlive it.
class PlistReader {
 public:
  explicit PlistReader(std::string_view text) : text_(text) {}

  Result<InfoPlist> read() {
    skip_space();
    if (starts_with("<?xml")) {
      const std::size_t end = text_.find("?>", pos_);
      if (end == std::string_view::npos) return fail("unterminated XML declaration");
      // The prologue is read over: its version and encoding are not looked at, and the bytes are
      // taken as they are.
      pos_ = end + 2;
      skip_space();
    }
    if (starts_with("<!DOCTYPE")) {
      const std::size_t end = text_.find('>', pos_);
      // An internal subset could define entities; none is read.
      if (end == std::string_view::npos || text_.substr(pos_, end - pos_).find('[') != npos) {
        return fail("unexpected document type");
      }
      pos_ = end + 1;
      skip_space();
    }
    // Attributes of the tag, such as a version, are accepted and ignored by next_tag(). An empty
    // <plist/> or <dict/> is of another kind and fails here.
    if (auto s = expect(Tag::Kind::open, "plist"); !s) return s.error();
    if (auto s = expect(Tag::Kind::open, "dict"); !s) return s.error();
    InfoPlist plist;
    // The top dictionary is nesting level 1 and the only one given a place to store its strings.
    if (auto s = dict_body(1, &plist); !s) return s.error();
    if (auto s = expect(Tag::Kind::close, "plist"); !s) return s.error();
    skip_space();
    if (pos_ != text_.size()) return fail("text after the property list");
    return plist;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  // The position is where the reader stands, counted from 0. After a wrong but well-formed tag
  // that is behind the tag, not at its start.
  Error fail(const std::string& what) const {
    return make_error("Info.plist is not a property list of the expected form: " + what +
                      " at byte " + std::to_string(pos_));
  }

  bool starts_with(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // The next tag, after white space. Text other than white space before it fails.
  Result<Tag> next_tag() {
    skip_space();
    if (pos_ >= text_.size()) return fail("unexpected end");
    if (text_[pos_] != '<') return fail("unexpected text");
    ++pos_;
    Tag tag;
    if (pos_ < text_.size() && text_[pos_] == '/') {
      // The slash after '<' marks a closing tag. If the text ends right after '<', both tests are
      // passed over and the missing name is reported below.
      tag.kind = Tag::Kind::close;
      ++pos_;
    } else if (pos_ < text_.size() && (text_[pos_] == '!' || text_[pos_] == '?')) {
      return fail("comments, CDATA and processing instructions are not read");
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    if (pos_ == start) return fail("a tag without a name");
    tag.name = text_.substr(start, pos_ - start);
    // Reads attributes until the tag ends. For <true/> the slash must be followed directly by '>',
    // and both are consumed; in a closing tag a slash or an attribute is an error.
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return fail("unterminated tag");
      if (text_[pos_] == '>') {
        ++pos_;
        return tag;
      }
      if (text_[pos_] == '/' && tag.kind == Tag::Kind::open) {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '>') return fail("unterminated tag");
        pos_ += 2;
        tag.kind = Tag::Kind::empty;
        return tag;
      }
      if (tag.kind == Tag::Kind::close) return fail("attributes on a closing tag");
      if (auto s = attribute(); !s) return s.error();
    }
  }

  // name="value" or name='value'; attributes are read over, never used.
  Status attribute() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    if (pos_ == start) return fail("unexpected character in a tag");
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '=') return fail("an attribute without a value");
    ++pos_;
    skip_space();
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
      return fail("an unquoted attribute value");
    }
    const char quote = text_[pos_++];
    // The value runs to the same kind of quote that opened it, so the other kind may appear
    // inside.
    const std::size_t end = text_.find(quote, pos_);
    if (end == npos || text_.substr(pos_, end - pos_).find_first_of("<&") != npos) {
      return fail("a malformed attribute value");
    }
    pos_ = end + 1;
    return {};
  }

  // Consumes the next tag whether or not it matches; there is no way back, and a mismatch ends the
  // parsing.
  Status expect(Tag::Kind kind, std::string_view name) {
    auto tag = next_tag();
    if (!tag) return tag.error();
    if (tag->kind != kind || tag->name != name) {
      return fail(std::string(kind == Tag::Kind::close ? "</" : "<") + std::string(name) +
                  "> expected");
    }
    return {};
  }

  // Character data up to the next tag, with its references replaced.
  Result<std::string> text() {
    // White space is kept, since next_tag() stops right behind '>': <string> a </string> gives " a
    // " with both spaces.
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '<') {
      const char c = text_[pos_];
      if (c != '&') {
        out += c;
        ++pos_;
        continue;
      }
      const std::size_t end = text_.find(';', pos_);
      if (end == npos) return fail("an unterminated reference");
      // The part between '&' and ';'. For "&amp;" at position 0, `end` is 4, the name is the 3
      // characters from 1, and reading goes on at 5. The replacement is not scanned again, so
      // "&amp;lt;" yields the text "&lt;".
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
      pos_ = end + 1;
    }
    // The loop must have stopped at a '<', which is left for next_tag() to read.
    if (pos_ >= text_.size()) return fail("unexpected end");
    return out;
  }

  // "#65" or "#x41": a Unicode scalar value other than NUL.
  static std::optional<std::uint32_t> character_reference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits: the largest values are 0xFFFFFFFF in
    // hexadecimal and 99999999 in decimal.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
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
      // For "#x41" the value goes from 4 to 4 * 16 + 1 = 65, the same as "#65" with 6 * 10 + 5.
      code = code * (hex ? 16 : 10) + digit;
    }
    // Surrogates and values above 0x10FFFF are not Unicode scalar values and have no valid UTF-8
    // form.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
  }

  // Text, then the closing tag of `name`.
  Result<std::string> text_until_close(std::string_view name) {
    auto content = text();
    if (!content) return content.error();
    // Any other tag inside the text is met here in place of the closing one and fails.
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
      // Nested dictionaries pass null: their keys are neither stored nor compared for duplicates.
      if (out) {
        // Keys of all value types are compared, so a key given once as a string and once as an
        // integer fails too. The set takes a copy, which leaves the key free to be moved below.
        if (!top_keys_.insert(*key).second) return fail("the key " + *key + " given twice");
        if (string_value) out->strings.emplace(std::move(*key), std::move(*string_value));
      }
    }
  }

  // The rest of a value whose opening (or empty) tag has been read.
  Status value_body(const Tag& tag, int depth, std::optional<std::string>* string_value) {
    // Sets `string_value` for a <string> and leaves it unset for other types. On success the
    // position is behind the whole value, including its closing tag.
    const std::string_view name = tag.name;
    const bool empty = tag.kind == Tag::Kind::empty;
    if (tag.kind == Tag::Kind::close) return fail("a value expected");
    if (name == "true" || name == "false") {
      // Both <true/> and <true></true> are accepted.
      return empty ? Status{} : expect(Tag::Kind::close, name);
    }
    if (name == "string") {
      // <string/> counts as a present but empty string, which differs from a missing key.
      if (empty) {
        *string_value = std::string();
        return {};
      }
      auto content = text_until_close(name);
      if (!content) return content.error();
      *string_value = std::move(*content);
      return {};
    }
    // The text is read to find its end and then dropped; whether it is a proper number or date is
    // not checked.
    if (name == "integer" || name == "real" || name == "date" || name == "data") {
      if (empty) return {};
      auto content = text_until_close(name);
      if (!content) return content.error();
      return {};
    }
    if (name == "array" || name == "dict") {
      // `depth` is the level of the container holding this value. A container inside level 31
      // becomes level 32 and is still read; one inside level 32 is refused, even when empty. This
      // bounds the recursion.
      if (depth >= kMaxNesting) return fail("values nested too deeply");
      if (empty) return {};
      if (name == "dict") return dict_body(depth + 1, nullptr);
      for (;;) {
        auto item = next_tag();
        if (!item) return item.error();
        if (item->kind == Tag::Kind::close && item->name == "array") return {};
        // Strings inside an array have no key to be stored under.
        std::optional<std::string> ignored;
        if (auto s = value_body(*item, depth + 1, &ignored); !s) return s;
      }
    }
    return fail("an unknown value <" + std::string(name) + ">");
  }

  std::string_view text_;
  // Never larger than text_.size(), which starts_with() relies on: substr() throws for a start
  // beyond the end.
  std::size_t pos_ = 0;
  std::set<std::string, std::less<>> top_keys_;  // of values of any type
};

}  // namespace

// Gives nothing both for a missing key and for one whose value is not a string.
std::optional<std::string> InfoPlist::string(std::string_view key) const {
  auto it = strings.find(key);
  if (it == strings.end()) return std::nullopt;
  return it->second;
}

Result<InfoPlist> parse_info_plist(std::string_view xml) {
  return PlistReader(xml).read();
}

// Opens Contents and then the file below it, so that a symbolic link in either place is refused.
// The caller keeps `bundle_fd`.
Result<InfoPlist> read_info_plist(int bundle_fd) {
  UniqueFd contents(
      ::openat(bundle_fd, kBundleContents, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!contents.valid()) return os_error("Could not open Contents", errno);
  // Non-blocking: a FIFO in its place must not hold the reader; it is refused below.
  UniqueFd file(
      ::openat(contents.get(), "Info.plist", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return os_error("Could not open Contents/Info.plist", errno);
  // Asked of the open descriptor, so type and size belong to the very file that is read below.
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return os_error("Could not read Contents/Info.plist", errno);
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
    // The file may grow after its size was checked, so the limit is enforced again while reading.
    // At most one 16 KiB block beyond it is held in memory; exactly 262144 bytes are still
    // accepted.
    if (xml.size() > kMaxInfoPlistSize) {
      return make_error("Contents/Info.plist is larger than " + std::to_string(kMaxInfoPlistSize) +
                        " bytes");
    }
  }
  return parse_info_plist(xml);
}

Result<InfoPlist> read_info_plist(const std::filesystem::path& bundle) {
  UniqueFd folder(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return os_error("Could not open " + bundle.string(), errno);
  return read_info_plist(folder.get());
}

// A missing key, a value that is not a string and an empty string are all reported as no
// executable named.
Result<std::string> executable_name(const InfoPlist& plist) {
  auto name = plist.string(kBundleExecutableKey);
  if (!name || name->empty()) return make_error("its Info.plist names no executable");
  // The name is joined to a folder of the bundle, so it has to be a single path component: "../x"
  // would lead out of that folder.
  if (name->find('/') != std::string::npos || *name == "." || *name == "..") {
    return make_error("its executable name \"" + *name + "\" is not a file name");
  }
  return std::move(*name);
}

Result<std::filesystem::path> bundle_executable(const std::filesystem::path& bundle) {
  auto plist = read_info_plist(bundle);
  if (!plist) return plist.error();
  auto name = executable_name(*plist);
  // The messages of executable_name() begin with "its" and are made to follow the bundle's path,
  // which is put in front here.
  if (!name) return make_error(bundle.string() + ": " + name.error().message);
  return executable_in_bundle(bundle, *name);
}

std::string_view program_bundle_identifier() {
  return CORVANE_BUNDLE_IDENTIFIER;
}

}  // namespace corvane::bundle
