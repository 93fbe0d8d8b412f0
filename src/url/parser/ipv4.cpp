// IPv4 parser and serializer of the URL Standard: one to four dot-separated numbers,
// each decimal, hex ("0x") or octal (leading "0"); the last number fills the remaining
// bytes ("127.1" is 127.0.0.1).
#include <vector>

#include "corvane/url/url.h"
#include "parser/ascii.h"

namespace corvane::url {
namespace {

// IPv4 number parser. Values are saturated above 2^32 (they are failures later anyway),
// so a long run of digits cannot overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = -1;
    if (radix == 16) {
      digit = detail::hex_value(c);
    } else if (detail::is_ascii_digit(c)) {
      digit = c - '0';
      if (digit >= radix) digit = -1;
    }
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > kCap) value = kCap;
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // The last label, ignoring one trailing dot ("a.1." ends in "1").
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && detail::is_ascii_digit(c);
    if (all_digits) return true;
  }
  // Only a hex number ("0x", "0x1f") can parse here without being all digits.
  return parse_ipv4_number(last).has_value();
}

Result<Ipv4Address> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error("an IPv4 address has more than four parts");
  std::vector<std::uint64_t> numbers;
  numbers.reserve(parts.size());
  for (std::string_view part : parts) {
    const std::optional<std::uint64_t> n = parse_ipv4_number(part);
    if (!n) return make_error("an IPv4 address part is not a number");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return make_error("an IPv4 address part is out of range");
  }
  const std::size_t last_bytes = 5 - numbers.size();  // bytes the last number may fill
  if (numbers.back() >= (std::uint64_t{1} << (8 * last_bytes))) {
    return make_error("an IPv4 address is out of range");
  }
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  return Ipv4Address{static_cast<std::uint32_t>(ipv4)};
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

}  // namespace corvane::url
