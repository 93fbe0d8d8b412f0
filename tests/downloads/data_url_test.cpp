#include "corvane/downloads/data_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::downloads {
namespace {

struct SizeCase {
  std::string url;
  std::optional<std::uint64_t> bytes;
};

class DataUrlPayloadSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DataUrlPayloadSize, CountsTheDecodedBytes) {
  EXPECT_EQ(data_url_payload_size(GetParam().url), GetParam().bytes) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, DataUrlPayloadSize,
    ::testing::Values(SizeCase{"data:text/csv,a%2Cb%0A1,2", 7}, SizeCase{"data:,", 0},
                      SizeCase{"DATA:text/plain,abc", 3},
                      // A '%' that escapes nothing counts as itself.
                      SizeCase{"data:,100%", 4}, SizeCase{"data:,%zz", 3},
                      // Base64: padding and white space carry no data; escapes are decoded first.
                      SizeCase{"data:text/csv;base64,YSxiCjEsMgo=", 8},
                      SizeCase{"data:;BASE64,YWJj", 3},
                      SizeCase{"data:text/plain ; base64 ,YWJj", 3},
                      SizeCase{"data:text/plain;base64,YW%20Jj%3D", 3},
                      SizeCase{"data:application/octet-stream;base64,AAAA AAAA", 6},
                      // "base64" as a parameter's value or a longer name is not the flag.
                      SizeCase{"data:text/plain;x=base64,YWJj", 4},
                      SizeCase{"data:text/plain;base64x,YWJj", 4},
                      // The fragment is no data; a URL without a comma holds none.
                      SizeCase{"data:,abc#def", 3}, SizeCase{"data:text/plain", 0},
                      SizeCase{"blob:https://corvane.test/0b7c", std::nullopt},
                      SizeCase{"https://corvane.test/data:,abc", std::nullopt}));

TEST(DataDownloadSize, RefusesOnlyDataUrlsOverTheCapAndSaysWhy) {
  EXPECT_TRUE(check_data_download_size("data:,abcd", 4).ok());
  EXPECT_TRUE(check_data_download_size("https://corvane.test/big", 4).ok());
  const Status over = check_data_download_size("data:,abcde", 4);
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error().message.find("5 bytes"), std::string::npos) << over.error().message;
  EXPECT_NE(over.error().message.find("data:"), std::string::npos) << over.error().message;

  // The program's cap, at its edge.
  const std::string at_cap = "data:," + std::string(kMaxDataDownloadBytes, 'x');
  EXPECT_TRUE(check_data_download_size(at_cap).ok());
  const Status one_over = check_data_download_size(at_cap + "x");
  ASSERT_FALSE(one_over.ok());
  EXPECT_NE(one_over.error().message.find("8 MiB"), std::string::npos) << one_over.error().message;
}

}  // namespace
}  // namespace corvane::downloads
