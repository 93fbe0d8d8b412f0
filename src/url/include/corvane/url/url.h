// URLs as the WHATWG URL Standard defines them: the basic URL parser, the URL record it
// fills, its serialization, and the pieces other parts of the program (the URL pattern
// matcher above all) need to canonicalize URL components the same way a browser does.
//
// Two levels:
//   - `Url` is an immutable parsed URL. It keeps only the serialization (`href`) and the
//     offsets of each component inside it, so every getter is a cheap slice. The parser
//     writes that serialization directly (one allocation for most URLs; a base URL's
//     components are copied from its serialization). Getters
//     return what the URL API's getters of the same name return ("https:", "?q=1", ...).
//   - `UrlRecord` is the mutable URL record of the standard (scheme, username, password,
//     host, port, path, query, fragment). `basic_parse` fills one, optionally starting
//     in a given state ("state override"), which is how components are canonicalized on
//     their own. The URL API setters are available on the record too.
//
// Failure is a value: parsing returns an Error, never throws, and never reads outside
// its input. Input text is UTF-8; bytes that are not valid UTF-8 are read as U+FFFD,
// as a browser does when it converts a string to a USVString.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/result.h"

namespace corvane::url {

namespace detail {
class HrefOutput;
}

// ---------------------------------------------------------------------------------------
// Hosts

struct Ipv4Address {
  std::uint32_t value = 0;
  bool operator==(const Ipv4Address&) const = default;
};
struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  bool operator==(const Ipv6Address&) const = default;
};
// An ASCII domain after domain-to-ASCII (lower case, punycode labels as "xn--...").
struct Domain {
  std::string ascii;
  bool operator==(const Domain&) const = default;
};
// The host of a non-special URL that is not an IPv6 address: percent-encoded, kept as is.
struct OpaqueHost {
  std::string value;
  bool operator==(const OpaqueHost&) const = default;
};
// The empty host ("file:///x" has one; "foo:///x" has one too).
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};
using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

// Host serializer: IPv4 dotted decimal, IPv6 in brackets, others as stored.
std::string serialize_host(const Host& host);
// IPv4 serializer: "192.168.0.1".
std::string serialize_ipv4(std::uint32_t address);
// IPv6 serializer without brackets: lower-case hex, longest run of zero pieces (length
// >= 2) compressed to "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces);

// Host parser. `is_opaque` is true for URLs whose scheme is not special (the host is then
// an opaque host unless it is an IPv6 address in brackets). The input is the raw host
// text, still percent-encoded.
Result<Host> parse_host(std::string_view input, bool is_opaque = false);
// IPv6 parser (input without the brackets).
Result<Ipv6Address> parse_ipv6(std::string_view input);
// IPv4 parser: decimal, hex (0x) and octal (leading 0) parts, 1 to 4 of them.
Result<Ipv4Address> parse_ipv4(std::string_view input);
// True when the last label of a domain is all digits or a 0x hex number, i.e. when the
// host parser will treat the domain as an IPv4 address.
bool ends_in_a_number(std::string_view domain);
// domain to ASCII with UTS #46 as the URL Standard configures it (CheckHyphens off,
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, nontransitional, no DNS length
// check). `be_strict` turns on UseSTD3ASCIIRules, CheckHyphens and the DNS length check.
// The input is already percent-decoded UTF-8. An ASCII domain is only lower-cased (the
// URL Standard's shortcut: "xn--" labels in it are not checked). Fails on an empty
// result and on forbidden domain code points.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);
// The UTS #46 step of domain_to_ascii alone: no empty-result or forbidden-code-point
// check, so " a" or "a:b" come back as they are.
Result<std::string> uts46_to_ascii(std::string_view domain, bool be_strict = false);

bool is_forbidden_host_code_point(char c);
bool is_forbidden_domain_code_point(char c);

// ---------------------------------------------------------------------------------------
// Percent-encoding

// The percent-encode sets of the URL Standard. Each includes the C0 controls and every
// byte >= 0x80 (so any non-ASCII UTF-8 sequence is always encoded byte by byte).
enum class EncodeSet {
  c0_control,     // C0 controls and > U+007E
  fragment,       // c0_control + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ` { } ^
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
  form,           // application/x-www-form-urlencoded: component + ! ' ( ) ~
};

// True when the byte must be percent-encoded in the given set.
bool in_encode_set(unsigned char byte, EncodeSet set);
// UTF-8 percent-encodes `input` (already UTF-8) with `set`, appending to `out`. With
// `space_as_plus` a space becomes "+" (form encoding).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
// Percent-decodes bytes: "%41" becomes "A"; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view input);

// ---------------------------------------------------------------------------------------
// Schemes

// http, https, ws, wss, ftp, file.
bool is_special_scheme(std::string_view scheme);
// Default port of a special scheme: http 80, https 443, ws 80, wss 443, ftp 21; none for
// file and for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// ---------------------------------------------------------------------------------------
// The URL record and the basic URL parser

// The states of the basic URL parser. Passing one as a state override starts the parser
// there on an existing record, as the URL API setters and URL pattern canonicalization do.
enum class ParserState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_host,
  file_slash,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

struct UrlRecord {
  std::string scheme;    // ASCII lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  std::vector<std::string> path;      // segments, used when !has_opaque_path
  std::string opaque_path;            // used when has_opaque_path ("data:text/plain,x")
  bool has_opaque_path = false;
  std::optional<std::string> query;     // without "?", percent-encoded
  std::optional<std::string> fragment;  // without "#", percent-encoded

  bool is_special() const { return is_special_scheme(scheme); }
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  // A URL cannot have a username/password/port if its host is null or empty, or its
  // scheme is "file".
  bool cannot_have_username_password_port() const;

  // URL serializer.
  std::string serialize(bool exclude_fragment = false) const;
  // URL path serializer: the opaque path, or "/" + segments joined by "/".
  std::string serialize_path() const;
  // Removes the last path segment unless this is a file URL whose only segment is a
  // normalized Windows drive letter.
  void shorten_path();

  // The URL API setters, on the record. Like the API they never fail: input that does
  // not fit is ignored, with the API's own quirks (a host setter value whose port is
  // invalid still sets the host). set_href returns failure (the API throws there) and
  // then leaves the record as it was.
  Status set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  bool operator==(const UrlRecord&) const = default;
};

// Basic URL parser: parses `input` against an optional base record.
Result<UrlRecord> basic_parse(std::string_view input, const UrlRecord* base = nullptr);
// Basic URL parser with a state override: runs on `url` starting in `state_override`.
// Returns failure where the standard returns failure; where the standard just returns
// (e.g. a scheme change between special and non-special) the result is ok and `url` may
// be unchanged. `url` may be partly modified when failure is returned, as in the standard;
// pass a copy if that matters. Leading and trailing spaces are not trimmed here (only
// tabs and newlines are removed), as in the standard.
//
// Canonicalizing one component of a URL (what a URL pattern does with its parts) is a
// dummy record plus a state override:
//   protocol:  basic_parse(value + "://dummy.invalid") and take `scheme` (a state
//              override would refuse to switch between special and non-special)
//   username/password: set_username / set_password on a record with a host
//   hostname:  record with the scheme (special or not decides the host kind), then
//              ParserState::hostname; serialize_host(*record.host). "a:1" fails.
//   port:      record with the scheme (for its default port), then ParserState::port;
//              `port` is null for the default port. Digits followed by other text keep
//              the digits ("8080x" gives 8080), as the port setter does.
//   pathname:  record with the scheme and an empty path, then ParserState::path_start;
//              serialize_path(). Dot segments are resolved.
//   opaque pathname: record with has_opaque_path = true, then ParserState::opaque_path.
//   search:    record with query = "" (and the scheme, for the special-query set), then
//              ParserState::query.
//   hash:      record with fragment = "", then ParserState::fragment.
Status basic_parse(std::string_view input, UrlRecord& url, ParserState state_override);

// ---------------------------------------------------------------------------------------
// Url: the immutable parsed URL

class Url {
 public:
  // Builds the immutable form of a record (serializes it once).
  static Url from_record(const UrlRecord& record);
  static Url from_record(UrlRecord&& record);
  // The URL record of this URL. It is not kept: this parses href again.
  UrlRecord record() const;

  const std::string& href() const { return href_; }
  std::string protocol() const;     // "https:"
  std::string_view scheme() const;  // "https"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // "example.com:8443", "" when null
  std::string hostname() const;  // "example.com", "[::1]"
  std::string port() const;      // "8443", "" when null
  std::string pathname() const;  // "/a/b", or the opaque path
  std::string search() const;    // "?q=1", "" when null or empty
  std::string hash() const;      // "#top", "" when null or empty
  std::string origin() const;    // "https://example.com:8443", "null" for opaque origins

  // Views into href for hot paths (same text as the getters above, without "?"/"#").
  std::string_view username_view() const;
  std::string_view password_view() const;
  std::string_view hostname_view() const;
  std::string_view pathname_view() const;
  std::optional<std::string_view> query() const;     // null vs "" are distinct
  std::optional<std::string_view> fragment() const;  // null vs "" are distinct
  std::string_view href_without_fragment() const;

  bool has_host() const { return host_kind_ != HostKind::none; }
  bool has_empty_host() const { return host_kind_ == HostKind::empty; }
  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_credentials() const;

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  enum class HostKind : std::uint8_t { none, empty, domain, ipv4, ipv6, opaque };

  friend Result<Url> parse(std::string_view input, const Url* base);
  // The parser writes a Url's serialization and offsets directly.
  friend class detail::HrefOutput;

  std::string href_;
  // Offsets into href_: "scheme:" ends at scheme_end_ (the ':'); the username starts
  // at username_start_ (after "//") and ends at username_end_; the password (without
  // ':') runs to password_end_ (the '@' when credentials exist); the hostname spans
  // [hostname_start_, hostname_end_); the path starts at path_start_; query_start_ and
  // fragment_start_ are the positions of '?' and '#', or npos. A default-constructed Url
  // is empty: every getter returns "".
  std::size_t scheme_end_ = 0;
  std::size_t username_start_ = 0;
  std::size_t username_end_ = 0;
  std::size_t password_end_ = 0;
  std::size_t hostname_start_ = 0;
  std::size_t hostname_end_ = 0;
  std::size_t path_start_ = 0;
  std::size_t query_start_ = std::string::npos;
  std::size_t fragment_start_ = std::string::npos;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool special_ = false;
  bool opaque_path_ = false;
};

// Basic URL parser, with an optional base URL (null: none).
Result<Url> parse(std::string_view input, const Url* base = nullptr);
// Parses `base` first; failure to parse it is failure.
Result<Url> parse(std::string_view input, std::string_view base);
// True when `input` parses (against an optional base); cheaper to call than parse().
bool can_parse(std::string_view input, const Url* base = nullptr);

}  // namespace corvane::url
