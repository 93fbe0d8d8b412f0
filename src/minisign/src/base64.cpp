/*
 * Converts bytes to Base64 and back, with both directions derived from one alphabet string. The
 * encoder packs three bytes into a 24-bit number and cuts it into four 6-bit symbols; the decoder
 * reverses this in two passes. The first pass and the checks after it settle symbols, length and
 * padding, so that the second can read groups of four without bounds or alphabet tests. Only stray
 * bits are found in the second pass, and a failure there drops the bytes already produced.
 */
#include "corvane/minisign/base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace corvane::minisign {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Inverts kAlphabet at compile time: 'A' gives 0 and '/' gives 63, so 0xFF can't clash with a real
// value. '=' is marked as outside the alphabet too, which is why the decoder tests for it before
// each lookup.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kNotInAlphabet;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    // The cast matters where char is signed: a byte above 0x7F would otherwise become a negative
    // index.
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr auto kDecode = make_decode_table();

std::string describe_symbol(char c) {
  auto byte = static_cast<unsigned char>(c);
  // Visible ASCII is quoted as it is; a space, a control character or a non-ASCII byte is shown in
  // hex, so a space reads "byte 0x20".
  if (byte >= 0x21 && byte <= 0x7E) return std::string("'") + c + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "byte 0x%02X", byte);
  return hex;
}

}  // namespace

std::string base64_encode(std::span<const std::byte> bytes) {
  std::string out;
  // Four symbols for each group of three begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    auto n = (std::to_integer<std::uint32_t>(bytes[i]) << 16) |
             (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8) |
             std::to_integer<std::uint32_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One byte fills two symbols with four zero bits to spare, so "A" becomes "QQ==". The decoder
  // insists on those zeros.
  if (rest == 1) {
    auto n = std::to_integer<std::uint32_t>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    auto n = (std::to_integer<std::uint32_t>(bytes[i]) << 16) |
             (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(as_bytes(bytes));
}

Result<std::vector<std::byte>> base64_decode(std::string_view text) {
  // Symbols first, so that a stray character is named before a length fault.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    // After the first '=' only more '=' may follow, so "QQ=A" fails at offset 3.
    if (padding > 0 || kDecode[static_cast<unsigned char>(c)] == kNotInAlphabet) {
      return make_error("Invalid Base64: " + describe_symbol(c) + " at offset " +
                        std::to_string(i) + " is not allowed there");
    }
  }
  if (text.size() % 4 != 0) {
    return make_error("Invalid Base64: length " + std::to_string(text.size()) +
                      " is not a multiple of 4");
  }
  // "A===" has a valid length and is stopped here. Each group in the loop below therefore has at
  // least two symbols, enough for its first byte.
  if (padding > 2) {
    return make_error("Invalid Base64: more than two padding characters");
  }

  std::vector<std::byte> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    std::size_t symbols = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=') break;
      n |= static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(c)]) << (18 - 6 * j);
      ++symbols;
    }
    out.push_back(static_cast<std::byte>((n >> 16) & 0xFF));
    if (symbols >= 3) out.push_back(static_cast<std::byte>((n >> 8) & 0xFF));
    if (symbols == 4) out.push_back(static_cast<std::byte>(n & 0xFF));
    // Canonical form: the bits of the last symbol beyond the last byte are zero.
    std::uint32_t unused_mask = symbols == 2 ? 0xFFFFu : symbols == 3 ? 0xFFu : 0u;
    // "QQ==" gives n = 0x410000, which passes the mask 0xFFFF and yields 0x41. "QR==" gives
    // 0x411000, the same byte with a stray bit, and is refused.
    if ((n & unused_mask) != 0) {
      std::size_t last = i + symbols - 1;
      return make_error("Invalid Base64: last symbol " + describe_symbol(text[last]) +
                        " at offset " + std::to_string(last) + " has bits set beyond the data");
    }
  }
  return out;
}

}  // namespace corvane::minisign
