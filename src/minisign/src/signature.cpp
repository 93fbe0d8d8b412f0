/*
 * Translates between a Signature and its four-line file text, with from_base64_file unwrapping the
 * outer Base64 first. Parsing settles only the form: neither signature is checked against a key
 * here, which is left to verify(). Writing rebuilds the lines from the fields, so the bytes that
 * were signed keep their values through a round trip.
 */
#include "corvane/minisign/minisign.h"
#include "internal.h"

namespace corvane::minisign {

Result<Signature> Signature::from_file_text(std::string_view text) {
  auto lines = detail::split_lines(text);
  if (lines.size() < 4) return detail::encoding_error();
  // Blank lines may follow the fourth line, but nothing else may.
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return detail::encoding_error();
  }
  auto untrusted = detail::after_prefix(lines[0], detail::kUntrustedPrefix);
  auto trusted = detail::after_prefix(lines[2], detail::kTrustedPrefix);
  if (!untrusted || !trusted) return detail::encoding_error();

  // Algorithm + key id + Ed25519 signature.
  auto sig = detail::decode_field(lines[1], 2 + 8 + 64);
  if (!sig) return sig.error();
  // Both fields are decoded before the algorithm is looked at, so a damaged global signature is
  // reported as an encoding error even when the algorithm is unknown.
  auto global = detail::decode_field(lines[3], 64);
  if (!global) return global.error();

  Signature out;
  // The two forms differ only in the case of the second letter.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.algorithm = Algorithm::prehashed;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.algorithm = Algorithm::legacy;
  } else {
    return make_error(std::string(errors::kUnsupportedAlgorithm));
  }
  out.key_id = detail::take<8>(*sig, 2);
  out.signature = detail::take<64>(*sig, 10);
  // The comments are copied because the views point into the caller's text, which from_base64_file
  // destroys on return.
  out.untrusted_comment = std::string(*untrusted);
  out.trusted_comment = std::string(*trusted);
  out.global_signature = detail::take<64>(*global, 0);
  return out;
}

Result<Signature> Signature::from_base64_file(std::string_view base64_file_text) {
  auto text = detail::decode_file_text(base64_file_text);
  if (!text) return text.error();
  return from_file_text(*text);
}

// The comments are written as they stand, so they must hold no line break; sign() makes sure of
// that before it calls this.
std::string Signature::to_file_text() const {
  std::vector<std::uint8_t> sig;
  sig.push_back('E');
  sig.push_back(algorithm == Algorithm::prehashed ? 'D' : 'd');
  sig.insert(sig.end(), key_id.begin(), key_id.end());
  sig.insert(sig.end(), signature.begin(), signature.end());
  // The 74-byte field takes 100 symbols and the 64-byte global signature 88, padding included.
  return std::string(detail::kUntrustedPrefix) + untrusted_comment + "\n" +
         detail::encode_field(sig) + "\n" + std::string(detail::kTrustedPrefix) + trusted_comment +
         "\n" + detail::encode_field(global_signature) + "\n";
}

std::string not_decodable_message(std::string_view base64_text) {
  return "The signature \"" + std::string(base64_text) +
         "\" could not be decoded to text: it must be valid Base64 of the contents of the "
         "signature file produced by the packaging tool, given as a string";
}

}  // namespace corvane::minisign
