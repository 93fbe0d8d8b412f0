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

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::byte> data) {
  detail::ensure_sodium();
  if (signature.key_id != key.key_id) return make_error(std::string(errors::kDifferentKey));

  int data_ok = -1;
  if (signature.algorithm == Algorithm::prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), uchars(data), data.size(), nullptr, 0);
    data_ok = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                          key.key.data());
  } else {
    data_ok = crypto_sign_verify_detached(signature.signature.data(), uchars(data), data.size(),
                                          key.key.data());
  }
  if (data_ok != 0) return failed();

  // The global signature binds the trusted comment to the signature.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return failed();
  }
  return {};
}

Status verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                     std::span<const std::byte> data) {
  auto key = PublicKey::from_base64_file(public_key_base64);
  if (!key) return key.error();
  auto signature = Signature::from_base64_file(signature_base64);
  if (!signature) return signature.error();
  return verify(*key, *signature, data);
}

}  // namespace corvane::minisign
