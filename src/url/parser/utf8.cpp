#include "parser/utf8.h"

namespace corvane::url::detail {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::vector<char32_t> utf8_to_code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(decode_utf8(text, i));
  return out;
}

}  // namespace corvane::url::detail
