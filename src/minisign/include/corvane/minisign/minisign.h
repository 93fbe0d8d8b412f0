// minisign keys and signatures (the format of the minisign tool), verified and made with
// libsodium's Ed25519 and BLAKE2b.
//
// Forms handled here:
// - public key file: "untrusted comment: ..." line, then the Base64 of
//   "Ed" + key id (8 bytes) + Ed25519 public key (32 bytes);
// - signature file: "untrusted comment: ..." line, the Base64 of algorithm (2 bytes,
//   "ED" prehashed or "Ed" legacy) + key id + Ed25519 signature (64 bytes),
//   "trusted comment: ..." line, then the Base64 of the global signature (64 bytes) over
//   the signature bytes followed by the trusted comment text;
// - secret key file, as `minisign -G` writes it, with or without a password.
//
// The updater receives the public key and the signature as Base64 of the whole file text;
// verify_base64() reads that form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/minisign/base64.h"
#include "corvane/result.h"

namespace corvane::minisign {

// The texts a person reads when a key or a signature is refused.
namespace errors {
inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
inline constexpr std::string_view kUnexpectedAlgorithm = "Unexpected signature algorithm";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kPasswordNeeded =
    "The secret key is encrypted and no password was given";
inline constexpr std::string_view kWrongPassword = "Wrong password for that secret key";
inline constexpr std::string_view kUnsupportedKdf =
    "The secret key uses a key derivation function that is not supported";
inline constexpr std::string_view kCorruptSecretKey = "The secret key is damaged";
inline constexpr std::string_view kMultiLineComment = "A comment must fit on one line";
}  // namespace errors

// Text for Base64 that decodes to bytes which are not UTF-8 text; `base64_text` is quoted.
std::string not_decodable_message(std::string_view base64_text);

using KeyId = std::array<std::uint8_t, 8>;

enum class Algorithm {
  prehashed,  // "ED": the BLAKE2b-512 hash of the data is signed
  legacy,     // "Ed": the data itself is signed
};

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // The two-line public key file.
  static Result<PublicKey> from_file_text(std::string_view text);
  // The Base64 key line alone (the second line of the file, minisign's `-P` form).
  static Result<PublicKey> from_key_line(std::string_view base64_line);
  // Base64 of the whole file text, the form the updater settings carry.
  static Result<PublicKey> from_base64_file(std::string_view base64_file_text);

  // The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
  std::string key_id_hex() const;
  std::string key_line() const;
  // "untrusted comment: minisign public key <ID>\n<key line>\n".
  std::string to_file_text() const;

  bool operator==(const PublicKey&) const = default;
};

struct Signature {
  Algorithm algorithm = Algorithm::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string untrusted_comment;  // text after "untrusted comment: "
  std::string trusted_comment;    // text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};

  // The four-line signature file. An algorithm other than "ED"/"Ed" is refused with
  // errors::kUnsupportedAlgorithm.
  static Result<Signature> from_file_text(std::string_view text);
  // Base64 of the whole file text, the form the update manifest carries.
  static Result<Signature> from_base64_file(std::string_view base64_file_text);

  std::string to_file_text() const;
};

// Checks the key id, the signature over the data (or over its BLAKE2b-512 hash) and the
// global signature over signature + trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::span<const std::byte> data);

// The updater's form: both arguments are Base64 of the file texts. Errors: the Base64
// decoder's description, not_decodable_message(), then the texts of `errors`.
Status verify_base64(std::string_view public_key_base64, std::string_view signature_base64,
                     std::span<const std::byte> data);

// verify() for data that arrives in pieces, as a download does: update() with each piece
// in order while it is fresh in the cache, then finish(). A prehashed signature is checked
// against the BLAKE2b-512 hash taken piece by piece, so the data is not read a second
// time; a legacy signature signs the data itself, which Ed25519 cannot take in pieces, so
// the verifier keeps a copy of the pieces until finish(). Outcome and errors are
// verify()'s, in the same order, wherever the pieces were cut.
class StreamVerifier {
 public:
  StreamVerifier(const PublicKey& key, const Signature& signature);
  // verify_base64()'s reading of the key and the signature, with its errors.
  static Result<StreamVerifier> from_base64(std::string_view public_key_base64,
                                            std::string_view signature_base64);

  StreamVerifier(StreamVerifier&&) noexcept;
  StreamVerifier& operator=(StreamVerifier&&) noexcept;
  ~StreamVerifier();

  void update(std::span<const std::byte> piece);
  // Judges everything given to update(), in order. Once: a second call fails.
  Status finish();

 private:
  struct HashState;

  PublicKey key_;
  Signature signature_;
  std::unique_ptr<HashState> hash_;     // while a prehashed signature's hash is being taken
  std::vector<std::byte> legacy_data_;  // what a legacy signature is checked against
  bool finished_ = false;
};

struct SignOptions {
  Algorithm algorithm = Algorithm::prehashed;
  std::string untrusted_comment = "signature from minisign secret key";
  // When absent: "timestamp:<seconds since the epoch>".
  std::optional<std::string> trusted_comment;
};

// A signing key. Holds the Ed25519 secret key (seed and public half, libsodium's form) and
// wipes it when destroyed.
class SecretKey {
 public:
  // The secret key file as `minisign -G` writes it. An encrypted key needs `password`;
  // an unencrypted one (`minisign -G -W`) ignores it. Decrypting an encrypted key runs
  // scrypt with the cost stored in the file (about a second and 1 GiB with minisign's
  // defaults).
  static Result<SecretKey> from_file_text(std::string_view text,
                                          std::optional<std::string_view> password);
  // A fresh random key pair.
  static SecretKey generate();

  SecretKey(const SecretKey& other) = default;
  SecretKey& operator=(const SecretKey& other) = default;
  ~SecretKey();

  const KeyId& key_id() const { return key_id_; }
  PublicKey public_key() const;

 private:
  SecretKey() = default;
  friend Result<std::string> sign(const SecretKey& key, std::span<const std::byte> data,
                                  const SignOptions& options);

  KeyId key_id_{};
  std::array<std::uint8_t, 64> secret_{};
};

// The signature file text (four lines, each ended by a line feed) for `data`, readable by
// `minisign -V`. Fails only for a comment holding a line break.
Result<std::string> sign(const SecretKey& key, std::span<const std::byte> data,
                         const SignOptions& options = {});

}  // namespace corvane::minisign
