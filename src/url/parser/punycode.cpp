/*
 * Converts between a label's code points and their Punycode text, in which the ASCII characters
 * come first and the others follow as variable-length base-36 numbers. Both directions step
 * through the same state: n is the current code point, delta (i in the decoder) counts insertion
 * slots passed over, and bias sets the digit thresholds. The decoder must feed threshold() and
 * adapt() the values the encoder used at the same step, or the two drift apart. Overflow of the
 * 32-bit counters makes either direction return nullopt.
 */
#include "parser/punycode.h"

#include <cstdint>

namespace corvane::url::detail {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr std::uint32_t kMaxInt = 0xFFFFFFFFu;

// Picks the bias for the next number from the size of the last one. Each division by 35 while
// delta exceeds 455 stands for one more digit position, so k grows by 36. num_points must not be
// 0; callers pass a count that includes the point just handled.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

// Letters of either case are 0 to 25 and decimal digits 26 to 35; -1 marks anything else.
// digit_char() is the inverse and writes lower case only.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

char digit_char(std::uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Clamps k - bias to 1..26. Comparing before subtracting keeps the unsigned difference from
// wrapping.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

}  // namespace

std::optional<std::vector<char32_t>> punycode_decode(std::string_view input) {
  std::vector<char32_t> output;
  // Only the last hyphen separates, so earlier ones belong to the literal text. Without a hyphen,
  // everything is digits.
  const std::size_t delimiter = input.rfind('-');
  const std::size_t basic_end = delimiter == std::string_view::npos ? 0 : delimiter;
  for (std::size_t i = 0; i < basic_end; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80) return std::nullopt;
    output.push_back(c);
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  std::size_t in = delimiter == std::string_view::npos ? 0 : delimiter + 1;
  while (in < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const int digit = digit_value(input[in++]);
      if (digit < 0) return std::nullopt;
      const auto d = static_cast<std::uint32_t>(digit);
      // Dividing the remaining room by w tests i + d * w without computing a value that could
      // wrap.
      if (d > (kMaxInt - i) / w) return std::nullopt;
      i += d * w;
      const std::uint32_t t = threshold(k, bias);
      if (d < t) break;
      if (w > kMaxInt / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<std::uint32_t>(output.size() + 1);
    // old_i is 0 only for the first number, since the ++i after each insertion leaves i at 1 or
    // more.
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxInt - n) return std::nullopt;
    // For "caf-dma" the digits 3, 12, 0 give i = 3 + 12 * 35 = 423. With 4 possible slots, n
    // becomes 128 + 423 / 4 = 233 (é) and the index 423 % 4 = 3, the end of "caf".
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) return std::nullopt;
    output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

std::optional<std::string> punycode_encode(const std::vector<char32_t>& input) {
  std::string output;
  for (char32_t c : input) {
    if (c < 0x80) output.push_back(static_cast<char>(c));
  }
  const auto basic_count = static_cast<std::uint32_t>(output.size());
  std::uint32_t handled = basic_count;
  if (basic_count > 0) output.push_back('-');
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  const auto total = static_cast<std::uint32_t>(input.size());
  while (handled < total) {
    std::uint32_t m = kMaxInt;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMaxInt - delta) / (handled + 1)) return std::nullopt;
    // Each code point value skipped costs one slot per position in the text handled so far, plus
    // one. For "café" that is (233 - 128) * 4 = 420, and the three smaller letters before é raise
    // delta to 423.
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n) {
        if (++delta == 0) return std::nullopt;
      }
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          output.push_back(digit_char(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        output.push_back(digit_char(q));
        bias = adapt(delta, handled + 1, handled == basic_count);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace corvane::url::detail
