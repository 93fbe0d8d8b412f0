// Which embedded asset a request path on the program origin is served: decoding,
// the fallbacks, and "not found" when even the page is missing.
#include <gtest/gtest.h>

#include <vector>

#include "corvane/config/assets.h"

namespace corvane::config {
namespace {

EmbeddedAsset asset(std::string key) {
  return EmbeddedAsset{std::move(key), {}, "text/html", {}};
}

// More assets than the program carries, so that each step of the lookup shows which key
// it tried.
const std::vector<EmbeddedAsset>& site() {
  static const std::vector<EmbeddedAsset> assets = {
      asset("/index.html"),
      asset("/about.html"),
      asset("/docs/index.html"),
      asset("/app.js"),
      asset("/caf\xC3\xA9.txt"),
      asset("/\xEF\xBF\xBD.txt"),
      asset("/\xEF\xBF\xBD\xEF\xBF\xBD.txt"),
      asset("/a b.txt"),
  };
  return assets;
}

struct Case {
  const char* path;
  const char* served;
};

TEST(AssetLookup, ServesTheAssetThePathNames) {
  const Case cases[] = {
      // The origin's root and the page under its own names.
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      // Direct hits, with and without a leading "/", and one trailing "/" removed.
      {"/app.js", "/app.js"},
      {"app.js", "/app.js"},
      {"/about.html/", "/about.html"},
      // "<path>.html", then "<path>/index.html".
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      // Percent-decoding, upper and lower case hexadecimal digits.
      {"/%69ndex.html", "/index.html"},
      {"/%61bout", "/about.html"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"/caf%c3%a9.txt", "/caf\xC3\xA9.txt"},
      {"/a%20b.txt", "/a b.txt"},
      // Bytes that are not UTF-8 become U+FFFD, one per maximal invalid sequence.
      {"/%FF.txt", "/\xEF\xBF\xBD.txt"},
      {"/%C3.txt", "/\xEF\xBF\xBD.txt"},                 // sequence cut short by "."
      {"/%E2%82.txt", "/\xEF\xBF\xBD.txt"},              // two bytes of a three-byte sequence
      {"/%C0%AF.txt", "/\xEF\xBF\xBD\xEF\xBF\xBD.txt"},  // overlong: two replacements
      {"/%ED%A0.txt", "/\xEF\xBF\xBD\xEF\xBF\xBD.txt"},  // surrogate lead: two replacements
      {"/%C3%A9%FF.txt", "/index.html"},                 // "é" then U+FFFD: no such asset
      // Anything else ends on the page.
      {"/foo/", "/index.html"},
      {"/foo/bar", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%", "/index.html"},
      {"/%4", "/index.html"},
      {"//about.html", "/index.html"},
      {"/app.js//", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* found = find_asset(site(), c.path);
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(found->key, c.served) << c.path;
  }
}

TEST(AssetLookup, NotFoundWithoutThePage) {
  const std::vector<EmbeddedAsset> assets = {asset("/about.html")};
  EXPECT_EQ(find_asset(assets, "/about"), &assets[0]);
  for (const char* path : {"/", "", "/index", "/contact"}) {
    EXPECT_EQ(find_asset(assets, path), nullptr) << path;
  }
  EXPECT_EQ(find_asset({}, "/"), nullptr);
}

}  // namespace
}  // namespace corvane::config
