#include "parser/fast_path.h"

#include <array>
#include <cstdint>

#include "parser/ascii.h"
#include "parser/encode_sets.h"
#include "parser/schemes.h"

namespace corvane::url::detail {
namespace {

// Character classes for the one pass over the input.
enum : std::uint8_t {
  kPlainHost = 1,         // may appear in a host this shortcut handles
  kUnsupported = 2,       // needs the state machine: controls, space, non-ASCII, backslash
  kPathEncoded = 4,       // in the path percent-encode set
  kQueryEncoded = 8,      // in the special-query percent-encode set
  kFragmentEncoded = 16,  // in the fragment percent-encode set
  kPathEnd = 32,          // '/', '?' or '#'
  kUpper = 64,            // A-Z
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::uint8_t bits = 0;
    if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_') bits |= kPlainHost;
    if (b <= 0x20 || b >= 0x7F || c == '\\') bits |= kUnsupported;
    if (std::string_view("\"#<>?`{}^").find(c) != std::string_view::npos) bits |= kPathEncoded;
    if (std::string_view("\"#<>'").find(c) != std::string_view::npos) bits |= kQueryEncoded;
    if (std::string_view("\"<>`").find(c) != std::string_view::npos) bits |= kFragmentEncoded;
    if (c == '/' || c == '?' || c == '#') bits |= kPathEnd;
    if (is_ascii_upper(c)) bits |= kUpper;
    table[static_cast<std::size_t>(b)] = bits;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

std::uint8_t classes(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}

bool is_dot_segment(std::string_view s) {
  if (s.empty() || s.size() > 6 || (s[0] != '.' && s[0] != '%')) return false;
  return s == "." || s == ".." || ascii_iequals(s, "%2e") || ascii_iequals(s, ".%2e") ||
         ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Copies `text` into `out`, percent-encoding with `set` only when some byte needs it.
void append_component(std::string& out, std::string_view text, bool needs_encoding, EncodeSet set) {
  if (needs_encoding) {
    append_encoded(out, text, encode_set_table(set));
  } else {
    out.append(text);
  }
}

}  // namespace

std::optional<SimpleHttpUrl> scan_simple_http_url(std::string_view input) {
  SimpleHttpUrl url;
  std::size_t i = 0;
  // The special schemes other than file parse alike; only their default ports differ.
  std::optional<std::uint16_t> scheme_port;
  for (const SpecialScheme& special : kSpecialSchemes) {
    const std::string_view scheme = special.name;
    if (special.default_port && input.size() > scheme.size() + 3 &&
        input.substr(scheme.size(), 3) == "://" && ascii_istarts_with(input, scheme)) {
      url.scheme = scheme;
      url.verbatim = input.starts_with(scheme);
      scheme_port = special.default_port;
      i = scheme.size() + 3;
      break;
    }
  }
  if (i == 0) return std::nullopt;
  const std::size_t size = input.size();

  // Host: a non-empty plain domain that does not end in a number (that would be IPv4).
  const std::size_t host_start = i;
  std::uint8_t host_bits = kPlainHost;
  for (; i < size; ++i) {
    const std::uint8_t bits = classes(input[i]);
    if ((bits & kPlainHost) == 0) break;
    host_bits |= bits;
  }
  url.host = input.substr(host_start, i - host_start);
  if (url.host.empty() || ends_in_a_number(url.host)) return std::nullopt;
  if ((host_bits & kUpper) != 0) url.verbatim = false;

  // Port: digits up to the path, query or fragment.
  if (i < size && input[i] == ':') {
    ++i;
    const std::size_t digits_start = i;
    std::uint32_t port = 0;
    while (i < size && is_ascii_digit(input[i])) {
      port = port * 10 + static_cast<std::uint32_t>(input[i] - '0');
      if (port > 65535) return std::nullopt;
      ++i;
    }
    const bool digits = i > digits_start;
    if (digits && scheme_port != port) url.port = static_cast<std::uint16_t>(port);
    // Written as it serializes: no leading zero (but "0" itself) and not the default.
    if (!url.port || (input[digits_start] == '0' && i - digits_start > 1)) url.verbatim = false;
  }
  if (i < size && input[i] != '/' && input[i] != '?' && input[i] != '#') {
    return std::nullopt;  // '@', '[', or another character the host cannot have
  }

  // Path: segments up to the query or fragment; dot segments are left to the parser.
  const std::size_t path_start = i;
  if (i < size && input[i] == '/') {
    ++i;
    while (true) {
      const std::size_t start = i;
      for (; i < size; ++i) {
        const std::uint8_t bits = classes(input[i]);
        if ((bits & (kPathEnd | kUnsupported | kPathEncoded)) == 0) continue;
        if ((bits & kPathEnd) != 0) break;
        if ((bits & kUnsupported) != 0) return std::nullopt;
        url.path_needs_encoding = true;
      }
      if (is_dot_segment(input.substr(start, i - start))) return std::nullopt;
      if (i >= size || input[i] != '/') break;
      ++i;
    }
  }
  url.path = input.substr(path_start, i - path_start);

  if (i < size && input[i] == '?') {
    const std::size_t start = ++i;
    std::uint8_t bits = 0;
    for (; i < size && input[i] != '#'; ++i) bits |= classes(input[i]);
    if ((bits & kUnsupported) != 0) return std::nullopt;
    url.query_needs_encoding = (bits & kQueryEncoded) != 0;
    url.query = input.substr(start, i - start);
  }
  if (i < size && input[i] == '#') {
    const std::size_t start = ++i;
    std::uint8_t bits = 0;
    for (; i < size; ++i) bits |= classes(input[i]);
    if ((bits & kUnsupported) != 0) return std::nullopt;
    url.fragment_needs_encoding = (bits & kFragmentEncoded) != 0;
    url.fragment = input.substr(start);
  }
  url.verbatim = url.verbatim && !url.path.empty() && !url.path_needs_encoding &&
                 !url.query_needs_encoding && !url.fragment_needs_encoding;
  return url;
}

void append_simple_http_url(std::string& out, const SimpleHttpUrl& url) {
  out.append(url.scheme);
  out.append("://");
  const std::size_t host_start = out.size();
  out.append(url.host);
  for (std::size_t k = host_start; k < out.size(); ++k) out[k] = to_ascii_lower(out[k]);
  if (url.port) {
    out.push_back(':');
    out.append(std::to_string(*url.port));
  }
  // "/" is in no encode set, so encoding the whole path encodes each segment.
  if (url.path.empty()) {
    out.push_back('/');
  } else {
    append_component(out, url.path, url.path_needs_encoding, EncodeSet::path);
  }
  if (url.query) {
    out.push_back('?');
    append_component(out, *url.query, url.query_needs_encoding, EncodeSet::special_query);
  }
  if (url.fragment) {
    out.push_back('#');
    append_component(out, *url.fragment, url.fragment_needs_encoding, EncodeSet::fragment);
  }
}

std::optional<UrlRecord> parse_simple_http_url(std::string_view input) {
  const std::optional<SimpleHttpUrl> simple = scan_simple_http_url(input);
  if (!simple) return std::nullopt;
  UrlRecord url;
  url.scheme = simple->scheme;
  std::string domain(simple->host);
  ascii_lowercase_in_place(domain);
  url.host = Domain{std::move(domain)};
  url.port = simple->port;
  // Segments: the path after its first "/", split at "/"; no path is one empty segment.
  std::string_view rest = simple->path.empty() ? std::string_view() : simple->path.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    append_component(url.path.emplace_back(), rest.substr(0, slash), simple->path_needs_encoding,
                     EncodeSet::path);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (simple->query) {
    append_component(url.query.emplace(), *simple->query, simple->query_needs_encoding,
                     EncodeSet::special_query);
  }
  if (simple->fragment) {
    append_component(url.fragment.emplace(), *simple->fragment, simple->fragment_needs_encoding,
                     EncodeSet::fragment);
  }
  return url;
}

}  // namespace corvane::url::detail
