// The basic URL parser of the WHATWG URL Standard, written as its state machine: one
// function per state, in the order the standard lists them. The input is UTF-8; every
// character the grammar reacts to is ASCII, so the machine steps over bytes and copies
// or percent-encodes the bytes of other code points unchanged.
//
// The machine writes through an output: RecordOutput fills a URL record, HrefOutput
// writes a Url's serialization and offsets directly, so a Url is never built as a record
// first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <variant>

#include "corvane/url/url.h"
#include "parser/ascii.h"
#include "parser/encode_sets.h"
#include "parser/fast_path.h"
#include "parser/href_output.h"
#include "parser/record_output.h"
#include "parser/utf8.h"

namespace corvane::url {
namespace {

using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

// The current character is kept in an int as a byte from 0 to 255, so -1 cannot be mistaken for an
// input byte, not even NUL or 0xFF.
constexpr int kEof = -1;

// Accepts both "C:" and "C|". path() turns the second form into the first before storing it, so
// stored drive segments can be tested with the normalized check below.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// A drive letter counts only when the input ends after it or a delimiter follows: "C:/x" and "C:"
// match, while "C:x" is an ordinary relative segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Percent-encoded dots have to be matched as text, because the path encode set leaves "%" alone
// and nothing decodes the segment first.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || detail::ascii_iequals(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  // Each of the two dots is one character or three, so only lengths 2, 4 and 6 are possible. For
  // example, ".%2E" has length 4 and matches without regard to case.
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return detail::ascii_iequals(s, ".%2e") || detail::ascii_iequals(s, "%2e.");
    case 6:
      return detail::ascii_iequals(s, "%2e%2e");
    default:
      return false;
  }
}

// False when no byte is below 0x0E or above 0x7F, i.e. the input certainly has no tab,
// newline or non-ASCII byte. Looks at eight bytes at a time.
bool may_need_cleaning(std::string_view input) {
  // Multiplying kOnes by 0x0E repeats that byte eight times. A tab gives 0x09 - 0x0E = 0xFB, whose
  // high bit is set. A borrow can disturb the neighbouring byte, but only after some byte has
  // underflowed, so the answer is already true.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the word without requiring the input to be aligned to eight bytes.
    std::memcpy(&word, input.data() + i, 8);
    // High bit set in a byte of `word`, or in a byte of `word - 0x0E` that underflowed.
    if (((word | (word - kOnes * 0x0E)) & kHigh) != 0) return true;
  }
  // Handles the last zero to seven bytes. Other control characters below 0x0E also answer true
  // here, which only costs the caller its exact scan.
  for (; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b < 0x0E || b >= 0x80) return true;
  }
  return false;
}

// Removes leading and trailing C0 controls and spaces (only without a state override),
// every tab and newline, and reads ill-formed UTF-8 as U+FFFD. Copies only when needed.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
  // The result is a view into either the caller's input or `storage`, so both must stay alive and
  // unchanged while the parser runs.
  if (trim) {
    while (!input.empty() && detail::is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && detail::is_c0_control_or_space(input.back())) input.remove_suffix(1);
  }
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  // The quick test can report bytes that need no work, so this loop finds out exactly which of the
  // two conditions holds. UTF-8 validation then runs only when a non-ASCII byte is present.
  if (may_need_cleaning(input)) {
    for (char c : input) {
      has_tab_or_newline = has_tab_or_newline || detail::is_ascii_tab_or_newline(c);
      has_non_ascii = has_non_ascii || static_cast<unsigned char>(c) >= 0x80;
    }
  }
  const bool bad_utf8 = has_non_ascii && !detail::is_valid_utf8(input);
  if (!has_tab_or_newline && !bad_utf8) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!detail::is_ascii_tab_or_newline(c)) cleaned.push_back(c);
  }
  storage = bad_utf8 ? detail::replace_invalid_utf8(cleaned) : std::move(cleaned);
  return storage;
}

// `next` lets run() advance by one byte, `done` ends early with success, and `failure` ends with
// an error. The states return `done` only under a state override; a full parse ends by running out
// of input.
enum class Step { next, done, failure };

// One instance serves one parse, since the pointer, buffer and flags are not reset. Output
// supplies both the writing calls and the queries about the base URL, so the states are the same
// for a record and for an href.
template <class Output>
class Parser {
 public:
  // With an override the output may already hold a scheme, so the cached special flag has to start
  // from it instead of from false.
  Parser(std::string_view input, Output& out, std::optional<ParserState> state_override)
      : input_(input),
        size_(static_cast<std::ptrdiff_t>(input.size())),
        out_(out),
        override_(state_override),
        state_(state_override.value_or(ParserState::scheme_start)),
        special_(out.is_special()) {}

  // The end of input is dispatched as a character of its own, so the state active there can finish
  // its component. A state that wants the next state to see the same character decrements the
  // pointer, which cancels the increment below. At the end this yields kEof again for the new
  // state.
  Status run() {
    while (true) {
      c_ = pointer_ < size_ ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                            : kEof;
      const Step step = dispatch();
      if (step == Step::failure) return make_error(failure_ ? failure_ : "invalid URL");
      if (step == Step::done) return {};
      // Tested after dispatch, because a state may have moved the pointer back at the end of input
      // and then more work remains.
      if (pointer_ >= size_) return {};
      ++pointer_;
    }
  }

 private:
  Step dispatch() {
    switch (state_) {
      case ParserState::scheme_start:
        return scheme_start();
      case ParserState::scheme:
        return scheme();
      case ParserState::no_scheme:
        return no_scheme();
      case ParserState::special_relative_or_authority:
        return special_relative_or_authority();
      case ParserState::path_or_authority:
        return path_or_authority();
      case ParserState::relative:
        return relative();
      case ParserState::relative_slash:
        return relative_slash();
      case ParserState::special_authority_slashes:
        return special_authority_slashes();
      case ParserState::special_authority_ignore_slashes:
        return special_authority_ignore_slashes();
      case ParserState::authority:
        return authority();
      // Both states share one function; they differ only where a ':' is found under the hostname
      // override.
      case ParserState::host:
      case ParserState::hostname:
        return host();
      case ParserState::port:
        return port();
      case ParserState::file:
        return file();
      case ParserState::file_slash:
        return file_slash();
      case ParserState::file_host:
        return file_host();
      case ParserState::path_start:
        return path_start();
      case ParserState::path:
        return path();
      case ParserState::opaque_path:
        return opaque_path();
      case ParserState::query:
        return query();
      case ParserState::fragment:
        return fragment();
    }
    // Reached only with a value that is none of the enumerators.
    return Step::failure;
  }

  // --- helpers -------------------------------------------------------------------------
  bool is(char ch) const { return c_ == static_cast<unsigned char>(ch); }
  // At the end of input this would yield byte 0xFF, so callers rule out kEof first.
  char ch() const { return static_cast<char>(c_); }
  // Text after the current character, used for lookahead; from_pointer() includes the current
  // character. Both are empty at the end, so a starts_with test on them is simply false.
  std::string_view remaining() const {
    const std::ptrdiff_t start = pointer_ + 1;
    if (start >= size_) return {};
    return input_.substr(static_cast<std::size_t>(start));
  }
  std::string_view from_pointer() const {
    if (pointer_ >= size_) return {};
    return input_.substr(static_cast<std::size_t>(pointer_));
  }
  // Whether url's scheme is special, kept up to date by set_scheme(): asked for nearly
  // every character.
  bool special() const { return special_; }
  // The scheme and the cached flag must change together, because host parsing, backslash handling
  // and the query encode set all depend on the flag.
  void set_scheme(std::string_view scheme) {
    out_.set_scheme(scheme);
    special_ = is_special_scheme(scheme);
  }

  bool special_backslash() const { return special() && is('\\'); }
  // Only the pointer is kept, so `why` must outlive run(); the callers pass string literals.
  // Messages that are not literals go through fail_with().
  Step fail(const char* why) {
    failure_ = why;
    return Step::failure;
  }
  // --- states --------------------------------------------------------------------------
  Step scheme_start() {
    if (c_ != kEof && is_ascii_alpha(ch())) {
      buffer_.push_back(detail::to_ascii_lower(ch()));
      state_ = ParserState::scheme;
    } else if (!override_) {
      state_ = ParserState::no_scheme;
      // Steps back so that no_scheme() examines this same character.
      --pointer_;
    } else {
      return fail("the scheme must start with a letter");
    }
    return Step::next;
  }

  Step scheme() {
    if (c_ != kEof && (is_ascii_alphanumeric(ch()) || is('+') || is('-') || is('.'))) {
      buffer_.push_back(detail::to_ascii_lower(ch()));
      return Step::next;
    }
    if (is(':')) {
      if (override_) {
        const bool buffer_special = is_special_scheme(buffer_);
        // An override cannot move a URL between special and non-special schemes. This and the next
        // two checks end with success and leave the URL untouched, for example when "http" is
        // asked to become "data".
        if (out_.is_special() != buffer_special) return Step::done;
        // A file URL has no credentials or port, so a URL that holds either cannot become one.
        if ((out_.includes_credentials() || out_.port()) && buffer_ == "file") return Step::done;
        if (out_.scheme() == "file" && out_.has_empty_host()) return Step::done;
      }
      set_scheme(buffer_);
      buffer_.clear();
      if (override_) {
        // A port that was explicit can be the default of the new scheme: https with port 80
        // changed to http must lose the port to keep the record's rule.
        if (out_.port() && out_.port() == default_port(out_.scheme())) out_.set_port(std::nullopt);
        return Step::done;
      }
      if (out_.scheme() == "file") {
        state_ = ParserState::file;
      } else if (special() && out_.has_base() && out_.base_scheme() == out_.scheme()) {
        state_ = ParserState::special_relative_or_authority;
      } else if (special()) {
        state_ = ParserState::special_authority_slashes;
      } else if (remaining().starts_with('/')) {
        state_ = ParserState::path_or_authority;
        // Skips the '/' just seen by the lookahead, so path_or_authority() starts on the character
        // after it.
        ++pointer_;
      } else {
        out_.start_opaque_path();
        state_ = ParserState::opaque_path;
      }
      return Step::next;
    }
    if (!override_) {
      buffer_.clear();
      state_ = ParserState::no_scheme;
      // The text read so far was not a scheme, as in "a/b" where '/' stops the scan. The increment
      // in run() brings the pointer to 0.
      pointer_ = -1;  // start over from the first code point
      return Step::next;
    }
    // Under an override the end of input also lands here, so the value must carry its ':' to be
    // accepted.
    return fail("the scheme contains an invalid character");
  }

  Step no_scheme() {
    // An opaque path has no segments to resolve against, so such a base accepts nothing but a
    // fragment: "#x" against "mailto:a" gives "mailto:a#x".
    if (!out_.has_base() || (out_.base_has_opaque_path() && !is('#'))) {
      return fail("a relative URL needs a base URL");
    }
    if (out_.base_has_opaque_path() && is('#')) {
      out_.copy_base_without_fragment();
      // The scheme was copied without going through set_scheme(), so the cached flag is refreshed
      // by hand.
      special_ = out_.is_special();
      out_.start_fragment();
      state_ = ParserState::fragment;
    } else if (out_.base_scheme() != "file") {
      state_ = ParserState::relative;
      --pointer_;
    } else {
      state_ = ParserState::file;
      --pointer_;
    }
    return Step::next;
  }

  Step special_relative_or_authority() {
    // Two slashes introduce a new authority even though the schemes match. Anything else, such as
    // "http:x" or "http:/x", is resolved against the base.
    if (is('/') && remaining().starts_with('/')) {
      state_ = ParserState::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = ParserState::relative;
      --pointer_;
    }
    return Step::next;
  }

  Step path_or_authority() {
    if (is('/')) {
      state_ = ParserState::authority;
    } else {
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step relative() {
    set_scheme(out_.base_scheme());
    // Nothing but the scheme is taken from the base yet, because a second slash would replace the
    // authority as well.
    if (is('/') || special_backslash()) {
      state_ = ParserState::relative_slash;
      return Step::next;
    }
    // Starts from the whole base without its fragment, which is already the answer for an empty
    // reference. The branches below then discard what the input replaces.
    out_.copy_base_authority();
    out_.copy_base_path();
    out_.copy_base_query();
    if (is('?')) {
      out_.start_query();
      state_ = ParserState::query;
    } else if (is('#')) {
      out_.start_fragment();
      state_ = ParserState::fragment;
    } else if (c_ != kEof) {
      // A path reference replaces the last segment and the query: "c" against "/a/b?q" gives
      // "/a/c".
      out_.drop_query();
      out_.shorten_path();
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step relative_slash() {
    if (special() && (is('/') || is('\\'))) {
      state_ = ParserState::special_authority_ignore_slashes;
    } else if (is('/')) {
      state_ = ParserState::authority;
    } else {
      out_.copy_base_authority();
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step special_authority_slashes() {
    // Both branches lead to the same state, so missing slashes after a special scheme are
    // tolerated. The first skips the expected pair, the second reads the current character again.
    if (is('/') && remaining().starts_with('/')) {
      state_ = ParserState::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = ParserState::special_authority_ignore_slashes;
      --pointer_;
    }
    return Step::next;
  }

  Step special_authority_ignore_slashes() {
    if (!is('/') && !is('\\')) {
      state_ = ParserState::authority;
      --pointer_;
    }
    return Step::next;
  }

  Step authority() {
    if (is('@')) {
      // An earlier '@' turned out to belong to the credentials, so it is restored in encoded form.
      // In "a@b@c" the user name becomes "a", then "a%40b", and "c" is left for the host.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      // Up to the first ':' ever seen is the user name, the rest the password.
      const std::string_view text = buffer_;
      if (password_token_seen_) {
        out_.append_password(text);
      } else {
        const std::size_t colon = text.find(':');
        // Without a colon, substr receives npos as its length and takes the whole text as the user
        // name.
        out_.append_username(text.substr(0, colon));
        if (colon != std::string_view::npos) {
          password_token_seen_ = true;
          out_.append_password(text.substr(colon + 1));
        }
      }
      buffer_.clear();
    } else if (c_ == kEof || is('/') || is('?') || is('#') || special_backslash()) {
      if (at_sign_seen_ && buffer_.empty()) return fail("the host is missing after the user name");
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = ParserState::host;
    } else {
      // Copy the whole run up to the next character this state reacts to.
      const std::string_view rest = from_pointer();
      // The current byte is already known to be ordinary, so the run has at least one byte. The
      // pointer is left on its last byte because run() adds one; the other states that copy runs
      // do the same.
      std::size_t n = 1;
      while (n < rest.size()) {
        const char next = rest[n];
        if (next == '@' || next == '/' || next == '?' || next == '#' ||
            (special() && next == '\\')) {
          break;
        }
        ++n;
      }
      buffer_.append(rest.data(), n);
      pointer_ += static_cast<std::ptrdiff_t>(n) - 1;
    }
    return Step::next;
  }

  Step host() {
    // File URLs have their own host rules, so file_host() takes over from the same character.
    if (override_ && out_.scheme() == "file") {
      --pointer_;
      state_ = ParserState::file_host;
      return Step::next;
    }
    // A colon inside brackets belongs to an IPv6 address, so in "[::1]:80" only the last colon
    // starts a port.
    if (is(':') && !inside_brackets_) {
      if (buffer_.empty()) return fail("the host is missing");
      if (override_ == ParserState::hostname) return fail("a host name cannot have a port");
      Result<Host> parsed = parse_host(buffer_, !special());
      if (!parsed) return fail_with(parsed.error());
      // The host is stored before the port is read, so a host override with "h:99999" fails but
      // has already changed the host.
      out_.set_host(std::move(*parsed));
      buffer_.clear();
      state_ = ParserState::port;
      return Step::next;
    }
    if (c_ == kEof || is('/') || is('?') || is('#') || special_backslash()) {
      // The delimiter is left for path_start(), which needs to see it.
      --pointer_;
      if (special() && buffer_.empty()) return fail("the host is missing");
      // Credentials and a port need a host, so an override that would empty it is ignored and
      // reported as success.
      if (override_ && buffer_.empty() && (out_.includes_credentials() || out_.port())) {
        return Step::done;
      }
      Result<Host> parsed = parse_host(buffer_, !special());
      if (!parsed) return fail_with(parsed.error());
      out_.set_host(std::move(*parsed));
      buffer_.clear();
      state_ = ParserState::path_start;
      if (override_) return Step::done;
      return Step::next;
    }
    // The copying loop below stops before each bracket, so each one becomes the current character
    // and updates this flag. Without that stop, a colon after "]" could be taken for part of the
    // address.
    if (is('[')) inside_brackets_ = true;
    if (is(']')) inside_brackets_ = false;
    // Copy the run of characters up to the next one this state reacts to.
    const std::string_view rest = from_pointer();
    std::size_t n = 1;
    while (n < rest.size()) {
      const char next = rest[n];
      if (next == ':' || next == '/' || next == '?' || next == '#' || next == '[' || next == ']' ||
          (special() && next == '\\')) {
        break;
      }
      ++n;
    }
    buffer_.append(rest.data(), n);
    pointer_ += static_cast<std::ptrdiff_t>(n) - 1;
    return Step::next;
  }

  Step port() {
    if (c_ != kEof && is_ascii_digit(ch())) {
      // Leading zeros do not count; the value saturates so it cannot overflow.
      port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(ch() - '0');
      // From the cap, another digit gives at most 655369, which fits easily and is capped again.
      // 65536 therefore stands for every value that is too large.
      if (port_value_ > 65536) port_value_ = 65536;
      port_digits_ = true;
      return Step::next;
    }
    // Under an override any character that is not a digit ends the number, while a full parse
    // accepts only a real delimiter and rejects "h:80x".
    if (c_ == kEof || is('/') || is('?') || is('#') || special_backslash() || override_) {
      // The flag tells "h:0", which has port 0, from "h:/", which has no port and is still
      // accepted in a full parse.
      if (port_digits_) {
        if (port_value_ > 65535) return fail("the port is out of range");
        const auto port = static_cast<std::uint16_t>(port_value_);
        out_.set_port(default_port(out_.scheme()) == port ? std::nullopt
                                                          : std::optional<std::uint16_t>(port));
        port_digits_ = false;
        port_value_ = 0;
        if (override_) return Step::done;
      }
      if (override_) return fail("the port is not a number");
      state_ = ParserState::path_start;
      --pointer_;
      return Step::next;
    }
    return fail("the port is not a number");
  }

  Step file() {
    // This state is also reached from no_scheme() with a file base, where the input itself gave no
    // scheme.
    set_scheme("file");
    // File URLs start with an empty host, which stays unless the base or file_host() supplies
    // another.
    out_.set_host(EmptyHost{});
    if (is('/') || is('\\')) {
      state_ = ParserState::file_slash;
    } else if (out_.has_base() && out_.base_scheme() == "file") {
      out_.copy_base_host();
      out_.copy_base_path();
      out_.copy_base_query();
      if (is('?')) {
        out_.start_query();
        state_ = ParserState::query;
      } else if (is('#')) {
        out_.start_fragment();
        state_ = ParserState::fragment;
      } else if (c_ != kEof) {
        out_.drop_query();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          out_.shorten_path();
        } else {
          out_.clear_path();
        }
        state_ = ParserState::path;
        --pointer_;
      }
    } else {
      state_ = ParserState::path;
      --pointer_;
    }
    return Step::next;
  }

  Step file_slash() {
    if (is('/') || is('\\')) {
      state_ = ParserState::file_host;
      return Step::next;
    }
    if (out_.has_base() && out_.base_scheme() == "file") {
      out_.copy_base_host();
      if (!starts_with_windows_drive_letter(from_pointer())) {
        const std::optional<std::string_view> first = out_.base_first_segment();
        if (first && is_normalized_windows_drive_letter(*first)) {
          std::string segment(*first);
          out_.push_segment(segment);
        }
      }
    }
    state_ = ParserState::path;
    --pointer_;
    return Step::next;
  }

  Step file_host() {
    if (c_ == kEof || is('/') || is('\\') || is('?') || is('#')) {
      --pointer_;
      if (!override_ && is_windows_drive_letter(buffer_)) {
        state_ = ParserState::path;  // the buffer is kept: it becomes the first segment
      } else if (buffer_.empty()) {
        out_.set_host(EmptyHost{});
        if (override_) return Step::done;
        state_ = ParserState::path_start;
      } else {
        Result<Host> parsed = parse_host(buffer_, !special());
        if (!parsed) return fail_with(parsed.error());
        Host host = std::move(*parsed);
        if (const auto* domain = std::get_if<Domain>(&host);
            domain && domain->ascii == "localhost") {
          host = EmptyHost{};
        }
        out_.set_host(std::move(host));
        if (override_) return Step::done;
        buffer_.clear();
        state_ = ParserState::path_start;
      }
      return Step::next;
    }
    buffer_.push_back(ch());
    return Step::next;
  }

  Step path_start() {
    if (special()) {
      state_ = ParserState::path;
      if (!is('/') && !is('\\')) --pointer_;
    } else if (!override_ && is('?')) {
      out_.start_query();
      state_ = ParserState::query;
    } else if (!override_ && is('#')) {
      out_.start_fragment();
      state_ = ParserState::fragment;
    } else if (c_ != kEof) {
      state_ = ParserState::path;
      // The leading slash is implied by the first segment, so it is consumed here; pushing it
      // through path() would add an empty segment.
      if (!is('/')) --pointer_;
    } else if (override_ && !out_.has_host()) {
      out_.push_empty_segment();
    }
    return Step::next;
  }

  Step path() {
    const bool slash = is('/') || special_backslash();
    // Only the end or a slash closes a segment under an override. There '?' and '#' are data and
    // get encoded, so the pathname "a?b" becomes "a%3Fb".
    if (c_ == kEof || slash || (!override_ && (is('?') || is('#')))) {
      // Dot segments start with '.' or '%'; other segments skip the comparisons.
      const bool maybe_dots =
          !buffer_.empty() && buffer_.size() <= 6 && (buffer_[0] == '.' || buffer_[0] == '%');
      if (maybe_dots && is_double_dot_segment(buffer_)) {
        out_.shorten_path();
        // A dot segment at the very end leaves a trailing slash: "/a/b/.." becomes "/a/", while
        // "/a/b/../c" becomes "/a/c".
        if (!slash) out_.push_empty_segment();
      } else if (maybe_dots && is_single_dot_segment(buffer_)) {
        if (!slash) out_.push_empty_segment();
      } else {
        // Only the first segment of a file path can be a drive, so "C|" is rewritten there and
        // left alone further down the path.
        if (out_.scheme() == "file" && out_.path_is_empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        out_.push_segment(buffer_);
      }
      buffer_.clear();
      if (is('?')) {
        out_.start_query();
        state_ = ParserState::query;
      } else if (is('#')) {
        out_.start_fragment();
        state_ = ParserState::fragment;
      }
      return Step::next;
    }
    // Encode the whole run up to the next segment end.
    const std::string_view rest = from_pointer();
    std::size_t n = 1;
    while (n < rest.size()) {
      const char next = rest[n];
      if (next == '/' || (special() && next == '\\') ||
          (!override_ && (next == '?' || next == '#'))) {
        break;
      }
      ++n;
    }
    detail::append_encoded(buffer_, rest.substr(0, n), detail::encode_set_table(EncodeSet::path));
    pointer_ += static_cast<std::ptrdiff_t>(n) - 1;
    return Step::next;
  }

  Step opaque_path() {
    if (is('?')) {
      out_.start_query();
      state_ = ParserState::query;
    } else if (is('#')) {
      out_.start_fragment();
      state_ = ParserState::fragment;
    } else if (c_ != kEof) {
      // Encode the run up to the query or fragment. A space right before either is
      // encoded, so that the path cannot end in a space once they are removed.
      const std::string_view rest = from_pointer();
      std::size_t n = 1;
      while (n < rest.size() && rest[n] != '?' && rest[n] != '#') ++n;
      // Written straight to the output, because slashes and dots mean nothing in an opaque path
      // and no segment has to be held back.
      std::string& text = out_.opaque_path_text();
      detail::append_encoded(text, rest.substr(0, n),
                             detail::encode_set_table(EncodeSet::c0_control));
      // n below the size means a '?' or '#' follows. The c0_control set leaves spaces alone, so
      // the last byte of the text is the space to replace: "data:a ?q" gives "data:a%20?q".
      if (n < rest.size() && rest[n - 1] == ' ') {
        text.pop_back();
        text += "%20";
      }
      pointer_ += static_cast<std::ptrdiff_t>(n) - 1;
    }
    return Step::next;
  }

  Step query() {
    if ((!override_ && is('#')) || c_ == kEof) {
      if (is('#')) {
        out_.start_fragment();
        state_ = ParserState::fragment;
      }
      return Step::next;
    }
    // UTF-8 is the only encoding here, so the text can be encoded as it comes, a whole
    // run up to the fragment at a time.
    const std::string_view rest = from_pointer();
    // find() returns npos when there is no '#', and min() turns that into the rest of the input.
    // Under an override '#' is data, and both query sets encode it.
    const std::size_t n = override_ ? rest.size() : std::min(rest.find('#'), rest.size());
    detail::append_encoded(
        out_.query_text(), rest.substr(0, n),
        detail::encode_set_table(special() ? EncodeSet::special_query : EncodeSet::query));
    pointer_ += static_cast<std::ptrdiff_t>(n) - 1;
    return Step::next;
  }

  Step fragment() {
    if (c_ != kEof) {
      // A further '#' is ordinary text here and is not in the fragment set, so "#a#b" has the
      // fragment "a#b".
      const std::string_view rest = from_pointer();  // the fragment runs to the end
      detail::append_encoded(out_.fragment_text(), rest,
                             detail::encode_set_table(EncodeSet::fragment));
      pointer_ += static_cast<std::ptrdiff_t>(rest.size()) - 1;
    }
    return Step::next;
  }

  Step fail_with(const Error& error) {
    // The error belongs to a local result in the calling state, so its message is copied into the
    // parser before a pointer to it is kept.
    error_message_ = error.message;
    failure_ = error_message_.c_str();
    return Step::failure;
  }

  std::string_view input_;
  std::ptrdiff_t size_;
  Output& out_;
  std::optional<ParserState> override_;
  ParserState state_;
  bool special_;
  // Signed, because restarting in scheme() and rewinding from the first byte both pass through -1.
  std::ptrdiff_t pointer_ = 0;
  int c_ = kEof;
  // Shared by the scheme, authority, host and path states. Each must hand it on empty, or old text
  // would leak into the next component; the drive letter found by file_host() is the one
  // deliberate exception.
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Stays set across later '@' signs, so in "u:p@q@h" the "q" is added to the password and not to
  // the user name.
  bool password_token_seen_ = false;
  std::uint32_t port_value_ = 0;
  bool port_digits_ = false;
  const char* failure_ = nullptr;
  std::string error_message_;
};

}  // namespace

Result<UrlRecord> detail::basic_parse_without_shortcut(std::string_view input,
                                                       const UrlRecord* base) {
  // Declared in the same scope as the parser, because the prepared text may be a view into it.
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  UrlRecord url;
  detail::RecordOutput out(url, base);
  Status status = Parser(prepared, out, std::nullopt).run();
  if (!status) return status.error();
  return url;
}

Result<Url> detail::parse_without_shortcut(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  Url url;
  detail::HrefOutput out(url, base, prepared.size());
  Status status = Parser(prepared, out, std::nullopt).run();
  if (!status) return status.error();
  // Called only after a successful run; on failure the partly written Url is dropped.
  out.finish();
  return url;
}

Result<UrlRecord> basic_parse(std::string_view input, const UrlRecord* base) {
  // The shortcut sees only the input and not the base. When it returns nothing, the full state
  // machine decides the result.
  if (std::optional<UrlRecord> simple = detail::parse_simple_http_url(input)) {
    return std::move(*simple);
  }
  return detail::basic_parse_without_shortcut(input, base);
}

Status basic_parse(std::string_view input, UrlRecord& url, ParserState state_override) {
  std::string storage;
  // Trimming is off, so spaces around a single component are kept as part of its value.
  const std::string_view prepared = prepare_input(input, false, storage);
  // The record is edited in place and no base is given, so changes made before a failure remain in
  // `url`.
  detail::RecordOutput out(url, nullptr);
  return Parser(prepared, out, state_override).run();
}

}  // namespace corvane::url
