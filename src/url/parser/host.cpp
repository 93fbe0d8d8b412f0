// Host parser and serializer of the URL Standard.
#include <array>
#include <variant>

#include "corvane/url/url.h"
#include "parser/ascii.h"
#include "parser/utf8.h"

namespace corvane::url {
namespace {

// parse_host has already dealt with a leading "[", so a bracket found here is rejected like the
// other forbidden characters. Nothing is decoded or lower-cased, and "%" passes the check.
Result<Host> parse_opaque_host(std::string_view input) {
  if (input.empty()) return Host{EmptyHost{}};  // the empty host is the empty string
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) {
      return make_error("the host contains a forbidden character");
    }
  }
  return Host{OpaqueHost{percent_encode(input, EncodeSet::c0_control)}};
}

}  // namespace

namespace {

constexpr std::array<bool, 256> make_forbidden_host_table() {
  std::array<bool, 256> table{};
  // The explicit length 17 keeps the leading NUL in the view. Without it the view would end at
  // that NUL and the table would stay all false.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

// Starts from the host table, so whatever is forbidden in a host is forbidden here too. "%" marks
// the main difference: the host table lets it through, this one does not.
constexpr std::array<bool, 256> make_forbidden_domain_table() {
  std::array<bool, 256> table = make_forbidden_host_table();
  for (int b = 0; b <= 0x1F; ++b) table[static_cast<std::size_t>(b)] = true;
  table['%'] = true;
  table[0x7F] = true;
  return table;
}

constexpr std::array<bool, 256> kForbiddenHost = make_forbidden_host_table();
constexpr std::array<bool, 256> kForbiddenDomain = make_forbidden_domain_table();

}  // namespace

bool is_forbidden_host_code_point(char c) {
  // Where char is signed, bytes from 0x80 up are negative, so the cast is what keeps the index
  // within 0 to 255.
  return kForbiddenHost[static_cast<unsigned char>(c)];
}

bool is_forbidden_domain_code_point(char c) {
  return kForbiddenDomain[static_cast<unsigned char>(c)];
}

// The bracket test comes before the opaque test, so an IPv6 address is recognized for both kinds
// of host. An empty input is an error here unless is_opaque is set, in which case it yields
// EmptyHost.
Result<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return make_error("an IPv6 address is missing its closing bracket");
    }
    // Drops both brackets: "[::1]" has size 5, so three characters from index 1 give "::1".
    Result<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    return Host{*address};
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return make_error("the host is empty");

  // Fast path for the common case: plain ASCII without percent signs needs no decoding.
  Result<std::string> ascii_domain = make_error("");
  if (input.find('%') == std::string_view::npos) {
    ascii_domain = domain_to_ascii(input, false);
  } else {
    const std::string decoded = percent_decode(input);
    ascii_domain = detail::is_valid_utf8(decoded)
                       ? domain_to_ascii(decoded, false)
                       : domain_to_ascii(detail::replace_invalid_utf8(decoded), false);
  }
  if (!ascii_domain) return ascii_domain.error();
  if (ends_in_a_number(*ascii_domain)) {
    Result<Ipv4Address> address = parse_ipv4(*ascii_domain);
    if (!address) return address.error();
    return Host{*address};
  }
  return Host{Domain{std::move(*ascii_domain)}};
}

std::string serialize_host(const Host& host) {
  struct Visitor {
    std::string operator()(const Domain& d) const { return d.ascii; }
    std::string operator()(const Ipv4Address& a) const { return serialize_ipv4(a.value); }
    // The pieces hold no brackets, so they are put back here.
    std::string operator()(const Ipv6Address& a) const {
      return "[" + serialize_ipv6(a.pieces) + "]";
    }
    std::string operator()(const OpaqueHost& h) const { return h.value; }
    std::string operator()(const EmptyHost&) const { return {}; }
  };
  return std::visit(Visitor{}, host);
}

}  // namespace corvane::url
