// The Content-Security-Policy header sent with pages of the program origin.
#include <gtest/gtest.h>

#include "corvane/config/assets.h"

namespace corvane::config {
namespace {

// Builds the header from a policy text and an asset whose key and script hashes vary, and compares
// the complete result. The hashes go to script-src alone, which is created when the policy lacks
// it. The helper page() supplies the asset, and the table below covers how directives are tidied
// and merged.
constexpr const char* kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
    "https://api.corvane.test; img-src 'self' data:";
constexpr const char* kHash = "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='";

// The compressed bytes stay empty, as the header depends on the key and the hashes and not on the
// content.
EmbeddedAsset page(std::vector<std::string> hashes, std::string key = "/index.html") {
  return EmbeddedAsset{std::move(key), {}, "text/html", std::move(hashes)};
}

TEST(ContentPolicy, PageGetsConfiguredDirectivesPlusScriptHash) {
  const auto header = content_security_policy_header(kPolicy, page({kHash}));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(*header, std::string(kPolicy) + "; script-src 'self' " + kHash);
}

struct Case {
  const char* name;
  const char* policy;
  std::vector<std::string> hashes;
  const char* header;
};

// A directive keeps its place in the policy, and the hashes are appended to script-src in the
// order given. A script-src that is missing is added at the end.
TEST(ContentPolicy, BuildsTheHeaderFromThePolicy) {
  const Case cases[] = {
      {"no hashes: policy unchanged, no script-src",
       "default-src 'self'; img-src data:",
       {},
       "default-src 'self'; img-src data:"},
      {"existing script-src without 'self' gains it before the hashes",
       "script-src https://cdn.test; default-src 'none'",
       {"'sha256-a'", "'sha256-b'"},
       "script-src https://cdn.test 'self' 'sha256-a' 'sha256-b'; default-src 'none'"},
      {"'self' is never doubled",
       "script-src 'self' 'wasm-unsafe-eval'",
       {"'sha256-a'"},
       "script-src 'self' 'wasm-unsafe-eval' 'sha256-a'"},
      {"white space trimmed, empty pieces dropped, one space between words",
       "  default-src   'self' ;; img-src data: ;",
       {},
       "default-src 'self'; img-src data:"},
      {"a repeated directive: the first one counts",
       "img-src data:; img-src *; default-src 'self'",
       {},
       "img-src data:; default-src 'self'"},
      {"empty policy with a hash", "", {"'sha256-a'"}, "script-src 'self' 'sha256-a'"},
      {"a directive without sources",
       "upgrade-insecure-requests; default-src 'self'",
       {},
       "upgrade-insecure-requests; default-src 'self'"},
  };
  for (const auto& c : cases) {
    const auto header = content_security_policy_header(c.policy, page(c.hashes));
    ASSERT_TRUE(header.has_value()) << c.name;
    EXPECT_EQ(*header, c.header) << c.name;
  }
}

TEST(ContentPolicy, StyleSourcesGainNothing) {
  const auto header = content_security_policy_header(kPolicy, page({kHash}));
  ASSERT_TRUE(header.has_value());
  EXPECT_NE(header->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  // A quoted source after `'unsafe-inline'` would be a hash. Browsers ignore `'unsafe-inline'`
  // once a directive lists a hash, so the page's inline styles would stop working.
  EXPECT_EQ(header->find("style-src 'self' 'unsafe-inline' '"), std::string::npos);
}

TEST(ContentPolicy, OnlyHtmlAssetsGetAHeader) {
  // page() sets the type text/html for each key, so the refusal here comes from the `.html` ending
  // of the key and not from the type.
  EXPECT_FALSE(content_security_policy_header(kPolicy, page({kHash}, "/app.js")).has_value());
  EXPECT_FALSE(content_security_policy_header(kPolicy, page({}, "/index.htm")).has_value());
  EXPECT_TRUE(content_security_policy_header(kPolicy, page({}, "/docs/index.html")).has_value());
}

}  // namespace
}  // namespace corvane::config
