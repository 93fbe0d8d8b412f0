// minisign files: the first byte says which form the rest is (public key file, key line,
// signature file, or Base64 of a file). Properties: what is read writes out to a text that
// reads back the same; a signature read, checked over the input against a key made from
// its own bytes, is refused (the whole of verify runs on what the fuzzer made).
#include <cstring>

#include "corvane/minisign/base64.h"
#include "corvane/minisign/minisign.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

bool same(const minisign::Signature& a, const minisign::Signature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.untrusted_comment == b.untrusted_comment && a.trusted_comment == b.trusted_comment &&
         a.global_signature == b.global_signature;
}

void public_key(const Result<minisign::PublicKey>& key, std::string_view input) {
  if (!key) return;
  auto again = minisign::PublicKey::from_file_text(key->to_file_text());
  fuzz::check(again.ok() && *again == *key, "minisign.public_key_round_trip", fuzz::escaped(input));
  auto line = minisign::PublicKey::from_key_line(key->key_line());
  fuzz::check(line.ok() && *line == *key, "minisign.public_key_round_trip", fuzz::escaped(input));
}

void signature(const Result<minisign::Signature>& read, std::string_view input) {
  if (!read) return;
  const std::string text = read->to_file_text();
  auto again = minisign::Signature::from_file_text(text);
  fuzz::check(again.ok() && same(*again, *read), "minisign.signature_round_trip",
              fuzz::escaped(input) + " -> " + fuzz::escaped(text));
  minisign::PublicKey key;
  key.key_id = read->key_id;
  std::memcpy(key.key.data(), read->signature.data(), key.key.size());
  const auto bytes = std::as_bytes(std::span(input.data(), input.size()));
  fuzz::check(!minisign::verify(key, *read, bytes).ok(), "minisign.no_forgery",
              fuzz::escaped(input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      public_key(minisign::PublicKey::from_file_text(text), text);
      break;
    case 1:
      public_key(minisign::PublicKey::from_key_line(text), text);
      break;
    case 2:
      public_key(minisign::PublicKey::from_base64_file(text), text);
      break;
    case 3:
      signature(minisign::Signature::from_file_text(text), text);
      break;
    default:
      signature(minisign::Signature::from_base64_file(text), text);
      break;
  }
  if (auto decoded = minisign::base64_decode(text)) {
    fuzz::check(minisign::base64_encode(*decoded) == text, "minisign.base64_round_trip",
                fuzz::escaped(text));
  }
  return 0;
}
