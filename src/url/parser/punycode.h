// Punycode (RFC 3492), the encoding of an IDNA label's code points as ASCII ("xn--" is
// added and removed by the callers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::url::detail {

// Decodes the part after "xn--". Fails on malformed input, overflow, or code points that
// are not Unicode scalar values. Uppercase basic code points are kept as they are.
std::optional<std::vector<char32_t>> punycode_decode(std::string_view input);
// Encodes code points; fails only on overflow (far beyond any real label).
std::optional<std::string> punycode_encode(const std::vector<char32_t>& input);

}  // namespace corvane::url::detail
