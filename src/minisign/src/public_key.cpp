/*
 * Reads and writes public keys in layers: the Base64 form is unwrapped to file text, the file text
 * yields its key line, and from_key_line does the final parsing for all three entry points. The
 * untrusted comment line must be present, but its text is not kept, so to_file_text writes a new
 * one built from the key id.
 */
#include <cstdio>

#include "corvane/minisign/minisign.h"
#include "internal.h"

namespace corvane::minisign {

Result<PublicKey> PublicKey::from_key_line(std::string_view base64_line) {
  // "Ed" + key id + Ed25519 public key.
  auto bytes = detail::decode_field(base64_line, 2 + 8 + 32);
  if (!bytes) return bytes.error();
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return make_error(std::string(errors::kUnexpectedAlgorithm));
  }
  PublicKey key;
  key.key_id = detail::take<8>(*bytes, 2);
  key.key = detail::take<32>(*bytes, 10);
  return key;
}

Result<PublicKey> PublicKey::from_file_text(std::string_view text) {
  auto lines = detail::split_lines(text);
  if (lines.size() < 2 || !detail::after_prefix(lines[0], detail::kUntrustedPrefix)) {
    return detail::encoding_error();
  }
  // Blank lines after the key line are tolerated; any other content is refused.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].empty()) return detail::encoding_error();
  }
  return from_key_line(lines[1]);
}

Result<PublicKey> PublicKey::from_base64_file(std::string_view base64_file_text) {
  auto text = detail::decode_file_text(base64_file_text);
  if (!text) return text.error();
  return from_file_text(*text);
}

std::string PublicKey::key_id_hex() const {
  // minisign shows the id as a little-endian 64-bit number, so the last byte comes first.
  std::string hex;
  char digits[3];
  // Testing before the decrement lets the unsigned index reach 0 without wrapping. Id bytes 01 02
  // 03 04 05 06 07 08 print as "0807060504030201".
  for (std::size_t i = key_id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", key_id[i]);
    hex += digits;
  }
  return hex;
}

std::string PublicKey::key_line() const {
  std::vector<std::uint8_t> bytes{'E', 'd'};
  bytes.insert(bytes.end(), key_id.begin(), key_id.end());
  bytes.insert(bytes.end(), key.begin(), key.end());
  return detail::encode_field(bytes);
}

std::string PublicKey::to_file_text() const {
  return std::string(detail::kUntrustedPrefix) + "minisign public key " + key_id_hex() + "\n" +
         key_line() + "\n";
}

}  // namespace corvane::minisign
