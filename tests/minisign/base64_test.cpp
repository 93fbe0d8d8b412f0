/*
 * Checks the Base64 encoder and decoder against published vectors, a round trip of all byte
 * values, and a table of refused texts. Refusals are compared by their full message, so the order
 * of the decoder's checks matters too: a misplaced character is reported before a wrong length.
 */
#include "corvane/minisign/base64.h"

#include <gtest/gtest.h>

namespace corvane::minisign {
namespace {

std::string text_of(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// RFC 4648 section 10 test vectors, both directions.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded << ": " << decoded.error().message;
    EXPECT_EQ(text_of(*decoded), plain);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  // 256 bytes are 85 groups of three and one byte over, so the padded ending is covered as well.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  auto decoded = base64_decode(base64_encode(all));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(text_of(*decoded), all);
}

// Keys and signatures have one spelling only: anything else is refused with a description
// that names the fault.
TEST(Base64, RefusesNonCanonicalText) {
  // "Zh==" carries one byte, so only the top two bits of its second symbol count. 'g' is 32,
  // binary 100000, and leaves the low four bits clear; 'h' is 33 and sets one. Otherwise both
  // texts would decode to "f". Printable characters are quoted in the message, others given in
  // hex.
  const struct {
    std::string input;
    std::string error;
  } cases[] = {
      {"Zm9v\n", "Invalid Base64: byte 0x0A at offset 4 is not allowed there"},
      {"Zm 9v", "Invalid Base64: byte 0x20 at offset 2 is not allowed there"},
      {"Zm-v", "Invalid Base64: '-' at offset 2 is not allowed there"},  // URL-safe alphabet
      {"Zm_v", "Invalid Base64: '_' at offset 2 is not allowed there"},
      {"Zg==Zm9v", "Invalid Base64: 'Z' at offset 4 is not allowed there"},
      {"Z=g=", "Invalid Base64: 'g' at offset 2 is not allowed there"},
      {"Zg", "Invalid Base64: length 2 is not a multiple of 4"},  // padding missing
      {"Zm9", "Invalid Base64: length 3 is not a multiple of 4"},
      {"Zg=", "Invalid Base64: length 3 is not a multiple of 4"},
      {"Z===", "Invalid Base64: more than two padding characters"},
      {"Zh==", "Invalid Base64: last symbol 'h' at offset 1 has bits set beyond the data"},
      {"Zm9=", "Invalid Base64: last symbol '9' at offset 2 has bits set beyond the data"},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.input);
    ASSERT_FALSE(decoded) << c.input;
    EXPECT_EQ(decoded.error().message, c.error) << c.input;
  }
}

}  // namespace
}  // namespace corvane::minisign
