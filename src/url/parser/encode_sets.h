// The percent-encode sets as byte tables, for the parser's inner loops.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "corvane/url/url.h"

namespace corvane::url::detail {

using ByteSet = std::array<bool, 256>;

const ByteSet& encode_set_table(EncodeSet set);

inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  static constexpr char kHexUpper[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
  out.append(encoded, 3);
}

// Appends `input`, percent-encoding the bytes in `table`; runs of bytes that stay as
// they are are copied in one go.
inline void append_encoded(std::string& out, std::string_view input, const ByteSet& table) {
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    std::size_t run = i;
    while (run < n && !table[static_cast<unsigned char>(input[run])]) ++run;
    out.append(input.data() + i, run - i);
    if (run == n) break;
    append_percent_encoded_byte(out, static_cast<unsigned char>(input[run]));
    i = run + 1;
  }
}

}  // namespace corvane::url::detail
