#include <sodium.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/minisign/minisign.h"
#include "internal.h"

namespace corvane::minisign {
namespace {

Error failed() {
  return make_error(std::string(errors::kVerificationFailed));
}

const unsigned char* uchars(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Whether the signature, under this key, signs the data itself (a legacy signature),
// which Ed25519 checks only whole. Data under another key's signature is never read.
bool signs_data_whole(const PublicKey& key, const Signature& signature) {
  return signature.algorithm != Algorithm::prehashed && signature.key_id == key.key_id;
}

// The key and the signature of a minisign check, from their files' base64 text.
struct KeyAndSignature {
  PublicKey key;
  Signature signature;
};

Result<KeyAndSignature> from_base64_files(std::string_view public_key_base64,
                                          std::string_view signature_base64) {
  auto key = PublicKey::from_base64_file(public_key_base64);
  if (!key) return key.error();
  auto signature = Signature::from_base64_file(signature_base64);
  if (!signature) return signature.error();
  return KeyAndSignature{std::move(*key), std::move(*signature)};
}

// Checks the signature over `signed_bytes` (the data itself, or its BLAKE2b-512 hash for
// a prehashed signature), then the global signature, which binds the trusted comment to it.
Status check_signatures(const PublicKey& key, const Signature& signature,
                        const unsigned char* signed_bytes, std::size_t size) {
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, size, key.key.data()) !=
      0) {
    return failed();
  }
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return failed();
  }
  return {};
}

}  // namespace

struct StreamVerifier::HashState {
  crypto_generichash_state state;
};

StreamVerifier::StreamVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
  detail::ensure_sodium();
  // Data under another key's signature is refused without being read.
  if (signature_.algorithm == Algorithm::prehashed && signature_.key_id == key_.key_id) {
    hash_ = std::make_unique<HashState>();
    crypto_generichash_init(&hash_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
  }
}

Result<StreamVerifier> StreamVerifier::from_base64(std::string_view public_key_base64,
                                                   std::string_view signature_base64) {
  auto parsed = from_base64_files(public_key_base64, signature_base64);
  if (!parsed) return parsed.error();
  return StreamVerifier(parsed->key, parsed->signature);
}

StreamVerifier::StreamVerifier(StreamVerifier&&) noexcept = default;
StreamVerifier& StreamVerifier::operator=(StreamVerifier&&) noexcept = default;
StreamVerifier::~StreamVerifier() = default;

void StreamVerifier::update(std::span<const std::byte> piece) {
  if (finished_) return;
  if (hash_) {
    crypto_generichash_update(&hash_->state, uchars(piece), piece.size());
  } else if (signs_data_whole(key_, signature_)) {
    legacy_data_.insert(legacy_data_.end(), piece.begin(), piece.end());
  }
}

Status StreamVerifier::finish() {
  if (signature_.key_id != key_.key_id) return make_error(std::string(errors::kDifferentKey));
  if (finished_) return failed();
  finished_ = true;
  if (signature_.algorithm != Algorithm::prehashed) {
    const std::vector<std::byte> data = std::move(legacy_data_);
    return check_signatures(key_, signature_, uchars(data), data.size());
  }
  if (!hash_) return failed();  // a verifier moved from
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&hash_->state, hash.data(), hash.size());
  hash_.reset();
  return check_signatures(key_, signature_, hash.data(), hash.size());
}

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::byte> data) {
  // Data at hand whole needs no copy for a legacy signature; everything else (a prehashed
  // signature, another key's) is the stream verifier's.
  if (signs_data_whole(key, signature)) {
    detail::ensure_sodium();
    return check_signatures(key, signature, uchars(data), data.size());
  }
  StreamVerifier verifier(key, signature);
  verifier.update(data);
  return verifier.finish();
}

Status verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                     std::span<const std::byte> data) {
  auto parsed = from_base64_files(public_key_base64, signature_base64);
  if (!parsed) return parsed.error();
  return verify(parsed->key, parsed->signature, data);
}

}  // namespace corvane::minisign
