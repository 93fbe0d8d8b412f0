/*
 * Looks for a byte of 0x80 or above, cast because plain char may be signed.
 */
#include "parser/utf8.h"

namespace corvane::url::detail {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace corvane::url::detail
