// IPv6 parser and serializer of the URL Standard (RFC 4291 text forms: "::" compression
// and a trailing embedded IPv4 address; serialization per RFC 5952).
#include "corvane/url/url.h"
#include "parser/ascii.h"

namespace corvane::url {

// Takes the address without brackets, since "[" matches no branch and ends as an unexpected
// character. Pieces are filled from the left as they are read, and those after a "::" are moved to
// the right end once the input is used up.
Result<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address;
  auto& pieces = address.pieces;
  std::size_t piece_index = 0;
  // Index of the first piece after the "::", empty while none has been seen; it also serves to
  // refuse a second one.
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const std::size_t size = input.size();
  auto at = [&](std::size_t i) -> char { return i < size ? input[i] : '\0'; };
  auto error = [](const char* what) {
    return make_error(std::string("invalid IPv6 address: ") + what);
  };

  if (at(pointer) == ':' && pointer < size) {
    if (at(pointer + 1) != ':' || pointer + 1 >= size) return error("leading single colon");
    pointer += 2;
    // The gap counts as one piece, so a "::" always stands for at least one zero piece.
    ++piece_index;
    compress = piece_index;
  }
  while (pointer < size) {
    if (piece_index == 8) return error("too many pieces");
    // The colon after a piece is consumed together with that piece, so a colon found here is the
    // second one of a "::".
    if (input[pointer] == ':') {
      if (compress) return error("more than one \"::\"");
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stopping at four digits keeps the value within 16 bits; a fifth digit is then refused below
    // as an unexpected character.
    while (length < 4 && pointer < size && detail::is_ascii_hex_digit(input[pointer])) {
      value = value * 0x10 + static_cast<unsigned>(detail::hex_value(input[pointer]));
      ++pointer;
      ++length;
    }
    if (pointer < size && input[pointer] == '.') {
      if (length == 0) return error("IPv4 part without digits");
      // The digits were read as hex, so go back and read them again as decimal.
      pointer -= length;
      // The IPv4 part fills two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return error("IPv4 part in the wrong place");
      int numbers_seen = 0;
      while (pointer < size) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return error("bad IPv4 part");
          }
        }
        if (pointer >= size || !detail::is_ascii_digit(input[pointer])) {
          return error("bad IPv4 part");
        }
        while (pointer < size && detail::is_ascii_digit(input[pointer])) {
          const auto number = static_cast<unsigned>(input[pointer] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // "0" alone is fine, but "01" fails here when its second digit arrives.
            return error("leading zero in IPv4 part");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return error("IPv4 part out of range");
          ++pointer;
        }
        // Two numbers share a piece, high byte first: 192 then 168 gives 0xC0 * 0x100 + 0xA8 =
        // 0xC0A8.
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return error("IPv4 part too short");
      break;
    }
    if (pointer < size && input[pointer] == ':') {
      ++pointer;
      if (pointer >= size) return error("trailing colon");
    } else if (pointer < size) {
      return error("unexpected character");
    }
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // For "1::2:3", compress is 2 and piece_index 4, so two swaps move pieces 3 and 2 to 7 and 6,
    // leaving zeros between. Going from the last piece backwards keeps their order.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return error("too few pieces");
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
  // the first of two equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(39);
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // After an earlier piece its own ":" is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = pieces[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is always written: 0x00A0 gives "a0" and 0
      // gives "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace corvane::url
