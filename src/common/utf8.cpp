/*
 * Checks, decodes, repairs and encodes UTF-8, with utf8_lead() as the one table of what may follow
 * a lead byte. utf8_sequence_length() accepts or refuses the sequence at an index; where it
 * returns 0, the decoding and repairing functions use invalid_sequence_length() to see how much
 * one U+FFFD stands for. Both lengths are then added to the index, so each loop step moves forward
 * by at least one byte.
 */
#include "corvane/utf8.h"

namespace corvane {

Utf8Lead utf8_lead(unsigned char byte) {
  if (byte < 0x80) return {1};
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (byte == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
  if (byte == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  return {0};  // continuation bytes, C0, C1, F5..FF
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Reads text[i] unchecked: `i` must be below text.size(), which also keeps the subtraction below
  // from wrapping.
  const Utf8Lead lead = utf8_lead(byte(i));
  if (lead.length <= 1) return lead.length;
  if (text.size() - i < lead.length) return 0;
  const unsigned char second = byte(i + 1);
  if (second < lead.second_low || second > lead.second_high) return 0;
  // The second byte had its own range above; the others need only the form 10xxxxxx.
  for (std::size_t k = 2; k < lead.length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

namespace {

// Length of the maximal subpart of an ill-formed sequence at text[i] (at least 1): the
// bytes that could still have continued a valid sequence are consumed together.
std::size_t invalid_sequence_length(std::string_view text, std::size_t i) {
  const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(text[i]));
  // Starts at 1 even for a byte that cannot lead a sequence, so callers always advance.
  std::size_t n = 1;
  while (n < lead.length && i + n < text.size()) {
    const auto b = static_cast<unsigned char>(text[i + n]);
    // E2 82 41 gives 2, as 82 could follow E2 but 41 could not, and 41 is then read as "A". ED A0
    // 80 gives 1, as A0 is outside ED's range 80..9F; each of the three bytes becomes its own
    // U+FFFD.
    const unsigned char low = n == 1 ? lead.second_low : 0x80;
    const unsigned char high = n == 1 ? lead.second_high : 0xBF;
    if (b < low || b > high) break;
    ++n;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const std::size_t length = utf8_sequence_length(text, i);
  if (length == 0) {
    i += invalid_sequence_length(text, i);
    return kReplacementCharacter;
  }
  const auto lead = static_cast<unsigned char>(text[i]);
  // The shift clears the length marker of the lead byte: it leaves masks 1F, 0F and 07 for lengths
  // 2, 3 and 4. For E2 82 AC, E2 & 0F is 2; adding six bits from each later byte gives 0x82, then
  // 0x20AC.
  char32_t code_point = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  }
  i += length;
  return code_point;
}

std::u32string utf8_to_code_points(std::string_view text) {
  std::u32string out;
  // Each code point uses up at least one byte, so this capacity is never exceeded.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(decode_utf8(text, i));
  return out;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  // A replacement takes three bytes and may stand for a single one, so the result can outgrow the
  // input; the 8 spare bytes cover four such cases before the string has to grow.
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_sequence_length(text, i);
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = kReplacementCharacter;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    // The reverse of decode_utf8(): 0x20AC splits into 2, 02 and 2C, which gives E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace corvane
