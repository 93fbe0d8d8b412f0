#include "parser/fast_path.h"

#include <array>
#include <cstdint>

#include "parser/ascii.h"
#include "parser/encode_sets.h"

namespace corvane::url::detail {
namespace {

// Character classes for the one pass over the input.
enum : std::uint8_t {
  kPlainHost = 1,         // may appear in a host this shortcut handles
  kUnsupported = 2,       // needs the state machine: controls, space, non-ASCII, backslash
  kPathEncoded = 4,       // in the path percent-encode set
  kQueryEncoded = 8,      // in the special-query percent-encode set
  kFragmentEncoded = 16,  // in the fragment percent-encode set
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

std::optional<UrlRecord> parse_simple_http_url(std::string_view input) {
  UrlRecord url;
  std::size_t i = 0;
  if (ascii_istarts_with(input, "https://")) {
    url.scheme = "https";
    i = 8;
  } else if (ascii_istarts_with(input, "http://")) {
    url.scheme = "http";
    i = 7;
  } else {
    return std::nullopt;
  }
  const std::size_t size = input.size();

  // Host: a non-empty plain domain that does not end in a number (that would be IPv4).
  const std::size_t host_start = i;
  while (i < size && (classes(input[i]) & kPlainHost) != 0) ++i;
  const std::string_view host = input.substr(host_start, i - host_start);
  if (host.empty() || ends_in_a_number(host)) return std::nullopt;
  std::string domain(host);
  ascii_lowercase_in_place(domain);
  url.host = Domain{std::move(domain)};

  // Port: digits up to the path, query or fragment.
  if (i < size && input[i] == ':') {
    ++i;
    std::uint32_t port = 0;
    bool digits = false;
    while (i < size && is_ascii_digit(input[i])) {
      port = port * 10 + static_cast<std::uint32_t>(input[i] - '0');
      if (port > 65535) return std::nullopt;
      digits = true;
      ++i;
    }
    if (digits && default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
  }
  if (i < size && input[i] != '/' && input[i] != '?' && input[i] != '#') {
    return std::nullopt;  // '@', '[', or another character the host cannot have
  }

  // Path: segments up to the query or fragment; dot segments are left to the parser.
  url.path.reserve(8);
  if (i < size && input[i] == '/') ++i;
  while (true) {
    const std::size_t start = i;
    bool encode = false;
    while (i < size) {
      const char c = input[i];
      if (c == '/' || c == '?' || c == '#') break;
      const std::uint8_t bits = classes(c);
      if ((bits & kUnsupported) != 0) return std::nullopt;
      encode = encode || (bits & kPathEncoded) != 0;
      ++i;
    }
    const std::string_view segment = input.substr(start, i - start);
    if (is_dot_segment(segment)) return std::nullopt;
    append_component(url.path.emplace_back(), segment, encode, EncodeSet::path);
    if (i >= size || input[i] != '/') break;
    ++i;
  }

  if (i < size && input[i] == '?') {
    const std::size_t start = ++i;
    bool encode = false;
    for (; i < size && input[i] != '#'; ++i) {
      const std::uint8_t bits = classes(input[i]);
      if ((bits & kUnsupported) != 0) return std::nullopt;
      encode = encode || (bits & kQueryEncoded) != 0;
    }
    append_component(url.query.emplace(), input.substr(start, i - start), encode,
                     EncodeSet::special_query);
  }
  if (i < size && input[i] == '#') {
    const std::size_t start = ++i;
    bool encode = false;
    for (; i < size; ++i) {
      const std::uint8_t bits = classes(input[i]);
      if ((bits & kUnsupported) != 0) return std::nullopt;
      encode = encode || (bits & kFragmentEncoded) != 0;
    }
    append_component(url.fragment.emplace(), input.substr(start), encode, EncodeSet::fragment);
  }
  return url;
}

}  // namespace corvane::url::detail
