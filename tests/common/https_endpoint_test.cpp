#include "corvane/https_endpoint.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Schemes arrive as the URL parser gives them: lower case, without the colon.
TEST(HttpsEndpoint, OnlyTheHttpsSchemeIsSecure) {
  EXPECT_TRUE(is_https("https"));
  EXPECT_TRUE(require_https_endpoint("https"));
  for (const char* scheme : {"http", "wss", "ftp", "file", "corvane", "", "https:", "httpss"}) {
    EXPECT_FALSE(is_https(scheme)) << scheme;
    Status checked = require_https_endpoint(scheme);
    ASSERT_FALSE(checked) << scheme;
    EXPECT_EQ(checked.error().message,
              "The configured updater endpoint must use a secure protocol like `https`.");
  }
}

}  // namespace
}  // namespace corvane
