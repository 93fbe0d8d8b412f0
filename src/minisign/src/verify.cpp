#include <sodium.h>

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
  auto key = PublicKey::from_base64_file(public_key_base64);
  if (!key) return key.error();
  auto signature = Signature::from_base64_file(signature_base64);
  if (!signature) return signature.error();
  return StreamVerifier(*key, *signature);
}

StreamVerifier::StreamVerifier(StreamVerifier&&) noexcept = default;
StreamVerifier& StreamVerifier::operator=(StreamVerifier&&) noexcept = default;
StreamVerifier::~StreamVerifier() = default;

void StreamVerifier::update(std::span<const std::byte> piece) {
  if (finished_) return;
  if (hash_) {
    crypto_generichash_update(&hash_->state, uchars(piece), piece.size());
  } else if (signature_.algorithm != Algorithm::prehashed && signature_.key_id == key_.key_id) {
    legacy_data_.insert(legacy_data_.end(), piece.begin(), piece.end());
  }
}

Status StreamVerifier::finish() {
  if (signature_.key_id != key_.key_id) return make_error(std::string(errors::kDifferentKey));
  if (finished_) return failed();
  finished_ = true;

  int data_ok = -1;
  if (signature_.algorithm == Algorithm::prehashed) {
    if (!hash_) return failed();  // a verifier moved from
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&hash_->state, hash.data(), hash.size());
    hash_.reset();
    data_ok = crypto_sign_verify_detached(signature_.signature.data(), hash.data(), hash.size(),
                                          key_.key.data());
  } else {
    data_ok = crypto_sign_verify_detached(signature_.signature.data(), uchars(legacy_data_),
                                          legacy_data_.size(), key_.key.data());
    legacy_data_ = {};
  }
  if (data_ok != 0) return failed();

  // The global signature binds the trusted comment to the signature.
  std::vector<unsigned char> global_message(signature_.signature.begin(),
                                            signature_.signature.end());
  global_message.insert(global_message.end(), signature_.trusted_comment.begin(),
                        signature_.trusted_comment.end());
  if (crypto_sign_verify_detached(signature_.global_signature.data(), global_message.data(),
                                  global_message.size(), key_.key.data()) != 0) {
    return failed();
  }
  return {};
}

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::byte> data) {
  StreamVerifier verifier(key, signature);
  verifier.update(data);
  return verifier.finish();
}

Status verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                     std::span<const std::byte> data) {
  auto verifier = StreamVerifier::from_base64(public_key_base64, signature_base64);
  if (!verifier) return verifier.error();
  verifier->update(data);
  return verifier->finish();
}

}  // namespace corvane::minisign
