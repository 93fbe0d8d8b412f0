/*
 * Normalizes one URL component at a time by running the parser on a scratch record and reading the
 * matching field back. Each call builds its own record, so nothing is shared between calls, and an
 * empty value comes back as an empty string. Where the parser rejects the value, the result is an
 * error naming the value and the component. Usernames and passwords go through the record's
 * setters, which report no failure, and IPv6 hostname text is checked character by character
 * without the parser.
 */
#include "pattern/canonicalize.h"

#include "corvane/url/url.h"
#include "pattern/code_points.h"

namespace corvane::url::pattern {

namespace {

// The record of "https://dummy.invalid/" with an empty path: a special URL with a host,
// on which the parser can run one component with a state override.
UrlRecord dummy_url() {
  // The host has to be there: set_username() and set_password() return without writing anything on
  // a record that has none, and the result would then be empty.
  UrlRecord url;
  url.scheme = "https";
  url.host = Domain{"dummy.invalid"};
  return url;
}

Error not_valid(std::string_view value, const char* component) {
  return make_error("\"" + std::string(value) + "\" is not a valid " + component);
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // A scheme is parsed as part of a whole URL, so the rest is filled in with a fixed host and path
  // and only the scheme is kept.
  Result<UrlRecord> parsed = basic_parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return not_valid(value, "protocol");
  return std::move(parsed->scheme);
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.set_username(value);
  return std::move(url.username);
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.set_password(value);
  return std::move(url.password);
}

Result<std::string> canonicalize_hostname(std::string_view value,
                                          std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // The scheme decides how the parser reads the host, so a given protocol replaces the dummy's
  // "https".
  if (protocol && !protocol->empty()) url.scheme = std::string(*protocol);
  if (!basic_parse(value, url, ParserState::hostname)) return not_valid(value, "hostname");
  return url.host ? serialize_host(*url.host) : std::string();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  // Only the character set is checked, not the form of an address, so an incomplete piece such as
  // "[AB:" is accepted and becomes "[ab:".
  for (const char c : value) {
    if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':') {
      return not_valid(value, "IPv6 hostname");
    }
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // Without a protocol no port is anybody's default: "443" stays "443".
  UrlRecord url = dummy_url();
  // Assigned even without a protocol, because the dummy record's own "https" would make 443 a
  // default port and drop it.
  url.scheme = protocol ? std::string(*protocol) : std::string();
  if (!basic_parse(value, url, ParserState::port)) return not_valid(value, "port");
  // A port equal to the scheme's default leaves the field unset, which becomes "".
  return url.port ? std::to_string(*url.port) : std::string();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A relative path is parsed behind "/-" so that its first segment stays a segment of
  // its own ("." and ".." included), and the two code points are cut off again.
  const bool leading_slash = value.front() == '/';
  // For example, ".." becomes "/-..", whose only segment "-.." is not a parent reference; erasing
  // two characters gives ".." back. Parsed as "/..", it would have been resolved away.
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  UrlRecord url = dummy_url();
  if (!basic_parse(modified, url, ParserState::path_start)) return not_valid(value, "pathname");
  std::string result = url.serialize_path();
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  // The flag also makes serialize_path() return the opaque text; without it, the empty segment
  // list would be joined instead.
  url.has_opaque_path = true;
  if (!basic_parse(value, url, ParserState::opaque_path)) return not_valid(value, "pathname");
  return url.serialize_path();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  // The query is made present but empty before the parser runs in this state, as set_search()
  // does; canonicalize_hash() prepares the fragment likewise.
  url.query = std::string();
  if (!basic_parse(value, url, ParserState::query)) return not_valid(value, "search");
  return url.query.value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  url.fragment = std::string();
  if (!basic_parse(value, url, ParserState::fragment)) return not_valid(value, "hash");
  return url.fragment.value_or(std::string());
}

}  // namespace corvane::url::pattern
