/*
 * Builds a Signature and returns its file text. Two Ed25519 signatures are made with the same key:
 * one over the data or its hash, then one over that signature and the trusted comment. The order
 * is fixed, since the second signs the bytes of the first. The comments are settled and checked
 * before any signing.
 */
#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "corvane/minisign/minisign.h"
#include "internal.h"

namespace corvane::minisign {

Result<std::string> sign(const SecretKey& key, std::span<const std::byte> data,
                         const SignOptions& options) {
  detail::ensure_sodium();
  Signature out;
  out.algorithm = options.algorithm;
  out.key_id = key.key_id_;
  out.untrusted_comment = options.untrusted_comment;
  // An empty comment given on purpose is kept; only an absent one is replaced by the timestamp.
  if (options.trusted_comment) {
    out.trusted_comment = *options.trusted_comment;
  } else {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    out.trusted_comment =
        "timestamp:" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  // A line break would end the comment line early and shift every line after it.
  for (const std::string* comment : {&out.untrusted_comment, &out.trusted_comment}) {
    if (comment->find_first_of("\r\n") != std::string::npos) {
      return make_error(std::string(errors::kMultiLineComment));
    }
  }

  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  // Declared outside the branch because `message` may point into it until the signing call below.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::size_t message_size = data.size();
  if (options.algorithm == Algorithm::prehashed) {
    // No key is passed, so this is the plain 64-byte hash, matching the one StreamVerifier takes.
    crypto_generichash(hash.data(), hash.size(), message, data.size(), nullptr, 0);
    message = hash.data();
    message_size = hash.size();
  }
  crypto_sign_detached(out.signature.data(), nullptr, message, message_size, key.secret_.data());

  // The signature, then the trusted comment, in one buffer sized once.
  std::vector<unsigned char> global_message(out.signature.size() + out.trusted_comment.size());
  auto comment_start =
      std::copy(out.signature.begin(), out.signature.end(), global_message.begin());
  std::copy(out.trusted_comment.begin(), out.trusted_comment.end(), comment_start);
  // Only the comment text is covered, not its prefix or line feed: a 20-character comment makes an
  // 84-byte message.
  crypto_sign_detached(out.global_signature.data(), nullptr, global_message.data(),
                       global_message.size(), key.secret_.data());
  return out.to_file_text();
}

}  // namespace corvane::minisign
