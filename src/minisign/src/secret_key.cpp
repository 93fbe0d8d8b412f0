#include <sodium.h>

#include "corvane/minisign/minisign.h"
#include "internal.h"

namespace corvane::minisign {
namespace {

// Layout of the decoded secret key line.
constexpr std::size_t kAlgOffset = 0;
constexpr std::size_t kKdfAlgOffset = 2;
constexpr std::size_t kChkAlgOffset = 4;
constexpr std::size_t kSaltOffset = 6;
constexpr std::size_t kOpsLimitOffset = kSaltOffset + crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t kMemLimitOffset = kOpsLimitOffset + 8;
constexpr std::size_t kKeynumSkOffset = kMemLimitOffset + 8;
// The part that a password encrypts: key id, Ed25519 secret key, checksum.
constexpr std::size_t kKeynumSkSize = 8 + 64 + 32;
constexpr std::size_t kSecretKeySize = kKeynumSkOffset + kKeynumSkSize;

std::uint64_t load_le64(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

Error error(std::string_view text) {
  return make_error(std::string(text));
}

// Wipes a buffer that held secret material when it goes out of scope.
struct Wipe {
  std::vector<std::uint8_t>& bytes;
  ~Wipe() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

SecretKey::~SecretKey() {
  sodium_memzero(secret_.data(), secret_.size());
}

Result<SecretKey> SecretKey::from_file_text(std::string_view text,
                                            std::optional<std::string_view> password) {
  detail::ensure_sodium();
  auto lines = detail::split_lines(text);
  if (lines.size() < 2 || !detail::after_prefix(lines[0], detail::kUntrustedPrefix)) {
    return detail::encoding_error();
  }
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].empty()) return detail::encoding_error();
  }
  auto decoded = detail::decode_field(lines[1], kSecretKeySize);
  if (!decoded) return decoded.error();
  std::vector<std::uint8_t>& bytes = *decoded;
  Wipe wipe_bytes{bytes};

  if (bytes[kAlgOffset] != 'E' || bytes[kAlgOffset + 1] != 'd') {
    return error(errors::kUnexpectedAlgorithm);
  }
  if (bytes[kChkAlgOffset] != 'B' || bytes[kChkAlgOffset + 1] != '2') {
    return detail::encoding_error();
  }
  bool encrypted = false;
  if (bytes[kKdfAlgOffset] == 'S' && bytes[kKdfAlgOffset + 1] == 'c') {
    encrypted = true;
  } else if (bytes[kKdfAlgOffset] != 0 || bytes[kKdfAlgOffset + 1] != 0) {
    return error(errors::kUnsupportedKdf);
  }

  if (encrypted) {
    if (!password) return error(errors::kPasswordNeeded);
    // scrypt with the cost the key was made with gives a stream that is XORed over the
    // key id, secret key and checksum.
    std::vector<std::uint8_t> stream(kKeynumSkSize);
    Wipe wipe_stream{stream};
    if (crypto_pwhash_scryptsalsa208sha256(
            stream.data(), stream.size(), password->data(), password->size(),
            bytes.data() + kSaltOffset, load_le64(bytes, kOpsLimitOffset),
            static_cast<std::size_t>(load_le64(bytes, kMemLimitOffset))) != 0) {
      return error(errors::kUnsupportedKdf);
    }
    for (std::size_t i = 0; i < kKeynumSkSize; ++i) bytes[kKeynumSkOffset + i] ^= stream[i];
  }

  SecretKey key;
  key.key_id_ = detail::take<8>(bytes, kKeynumSkOffset);
  key.secret_ = detail::take<64>(bytes, kKeynumSkOffset + 8);
  const std::uint8_t* stored_chk = bytes.data() + kKeynumSkOffset + 8 + 64;

  // Checksum: BLAKE2b-256 over algorithm, key id and secret key. A key written without a
  // password may carry an all-zero checksum; an encrypted one always has it.
  std::array<std::uint8_t, 32> chk{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, chk.size());
  crypto_generichash_update(&state, bytes.data() + kAlgOffset, 2);
  crypto_generichash_update(&state, key.key_id_.data(), key.key_id_.size());
  crypto_generichash_update(&state, key.secret_.data(), key.secret_.size());
  crypto_generichash_final(&state, chk.data(), chk.size());
  bool chk_zero = sodium_is_zero(stored_chk, chk.size()) == 1;
  if ((encrypted || !chk_zero) && sodium_memcmp(chk.data(), stored_chk, chk.size()) != 0) {
    return error(encrypted ? errors::kWrongPassword : errors::kCorruptSecretKey);
  }

  // The secret key holds its seed and its public half; they must belong together.
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> derived{};
  crypto_sign_seed_keypair(pk.data(), derived.data(), key.secret_.data());
  bool consistent = sodium_memcmp(derived.data(), key.secret_.data(), derived.size()) == 0;
  sodium_memzero(derived.data(), derived.size());
  if (!consistent) return error(encrypted ? errors::kWrongPassword : errors::kCorruptSecretKey);
  return key;
}

SecretKey SecretKey::generate() {
  detail::ensure_sodium();
  SecretKey key;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  crypto_sign_keypair(pk.data(), key.secret_.data());
  randombytes_buf(key.key_id_.data(), key.key_id_.size());
  return key;
}

PublicKey SecretKey::public_key() const {
  PublicKey out;
  out.key_id = key_id_;
  crypto_sign_ed25519_sk_to_pk(out.key.data(), secret_.data());
  return out;
}

}  // namespace corvane::minisign
