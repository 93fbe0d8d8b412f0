// The configuration as generated from config/ for one flavour (CORVANE_TEST_FLAVOR_STANDIN
// or not) and read by the program's reader: the values the program starts with, the
// embedded page and its policy, the window icon, the capability declaration, and the
// context construction that parses them.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

#include "corvane/config/app_config.h"
#include "corvane/config/assets.h"

namespace corvane::config {
namespace {

#ifdef CORVANE_TEST_FLAVOR_STANDIN
// Chosen when compiling, yet the tests branch on it with a plain if, so both flavours'
// expectations are compiled in either build.
constexpr bool kStandin = true;
constexpr const char* kDomain = "corvane.test";
constexpr const char* kApiOrigin = "https://api.corvane.test";
#else
constexpr bool kStandin = false;
constexpr const char* kDomain = "corvane.app";
constexpr const char* kApiOrigin = "https://api.corvane.app";
#endif

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, so
// callers need a further check that the content is there.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty means failure as well as empty input. The buffer is as long as the text, more than enough
// because four characters give at most three bytes, and is cut to the real length afterwards. With
// no end pointer passed, sodium also fails when characters are left over after the Base64.
std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return "";
  }
  out.resize(length);
  return out;
}

// Computes the policy source with sodium, separately from the generator, so that the embedded
// hashes are checked against a second calculation. The encoded length includes the closing zero,
// which lets the buffer be appended as a C string.
std::string sha256_source(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + encoded + "'";
}

}  // namespace

// The files of this test's flavour (tests/config/CMakeLists.txt names the function).
std::span<const EmbeddedFile> CORVANE_TEST_FILES();

namespace {

// The configuration values as embedded, nothing parsed yet.
AppConfig generated_app_config() {
  auto config = read_app_config(CORVANE_TEST_FILES());
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. After a failure the caller gets an empty configuration, so tests
  // check list sizes before indexing or use at().
  EXPECT_TRUE(config.ok()) << config.error().message;
  return config.ok() ? std::move(*config) : AppConfig{};
}

TEST(GeneratedConfig, ContextBuildsFromTheDeclaredValues) {
  auto context = make_app_context(generated_app_config());
  ASSERT_TRUE(context.ok()) << context.error().message;
  // Comparing parsed versions shows that the text was understood, not merely copied; the next two
  // checks rule out any suffix.
  EXPECT_EQ(context->version, Version::parse("7.0.2").value());
  EXPECT_TRUE(context->version.pre_release.empty());
  EXPECT_TRUE(context->version.build.empty());
}

TEST(GeneratedConfig, Identity) {
  const AppConfig config = generated_app_config();
  EXPECT_EQ(config.product_name, "Corvane");
  EXPECT_EQ(config.version_text, "7.0.2");
  EXPECT_EQ(config.identifier, "com.velmora.desktop");
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"corvane"});
}

TEST(GeneratedConfig, MainWindowEntry) {
  const AppConfig config = generated_app_config();
  // ASSERT, because the reference below would be invalid on an empty list.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowEntry& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, std::string("https://") + kDomain + "/app");
  EXPECT_EQ(w.title, "");
  EXPECT_EQ(w.width, 1280.0);
  EXPECT_EQ(w.height, 800.0);
  EXPECT_EQ(w.min_width, 800.0);
  EXPECT_EQ(w.min_height, 600.0);
  // Flags with the same expected value share a check, so a failure says that one of the group
  // differs but not which.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized);
  EXPECT_TRUE(w.focus && w.visible && w.decorations);
  EXPECT_FALSE(w.incognito || w.zoom_hotkeys || w.devtools);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::overlay);
  // 12, 10, 9 and 255 are the hexadecimal 0C, 0A, 09 and FF.
  EXPECT_EQ(w.background.r, 12);
  EXPECT_EQ(w.background.g, 10);
  EXPECT_EQ(w.background.b, 9);
  EXPECT_EQ(w.background.a, 255);
}

TEST(GeneratedConfig, FlavourValues) {
  const AppConfig config = generated_app_config();
  // The declared policy has no script-src. That part is added for each page from its own script
  // hash, as the test of the served policy checks.
  EXPECT_EQ(config.content_security_policy,
            std::string("default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src "
                        "'self' ") +
                kApiOrigin + "; img-src 'self' data:");
  EXPECT_EQ(config.navigation.service_domain, kDomain);
  EXPECT_EQ(config.installer_download_url,
            std::string("https://") + kDomain + "/downloads/Corvane.dmg");
  // The whole list is compared, so an additional endpoint fails the test as a wrong one does.
  EXPECT_EQ(config.updater.endpoints, std::vector<std::string>{std::string("https://") + kDomain +
                                                               "/downloads/mac/latest.json"});
  if (kStandin) {
    EXPECT_EQ(config.navigation.apple_signin_host, "appleid.apple.test");
    EXPECT_EQ(config.navigation.apple_domain, "apple.test");
    EXPECT_EQ(config.navigation.supabase_project_host, "project.supabase.test");
  } else {
    EXPECT_EQ(config.navigation.apple_signin_host, "appleid.apple.com");
    EXPECT_EQ(config.navigation.apple_domain, "apple.com");
    EXPECT_EQ(config.navigation.supabase_project_host, "corvane.supabase.co");
  }
}

// The update key is the Base64 of a whole minisign public key file: a comment line, then
// the Base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key.
TEST(GeneratedConfig, UpdatePublicKeyHasTheMinisignFileForm) {
  const std::string pubkey = generated_app_config().updater.pubkey;
  // 152 Base64 characters hold at most 114 bytes: the comment line, the 56 characters of the inner
  // Base64 and their line breaks.
  EXPECT_EQ(pubkey.size(), 152u);
  // The outer Base64 is a single unbroken line; the line breaks of the key file exist only inside
  // it.
  EXPECT_EQ(pubkey.find_first_of("\n\r "), std::string::npos);
  const std::string file = base64_decode(pubkey);
  ASSERT_FALSE(file.empty());
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  ASSERT_TRUE(file.ends_with("\n"));
  // Takes the text between the first line break and the last. For "c\nK\n" the size is 4 and the
  // break is at 1, so one character from position 2 is left: "K". If the only break were the last
  // character, the count would wrap around and the result be empty, which the length check below
  // catches.
  const std::string key_line = file.substr(newline + 1, file.size() - newline - 2);
  const std::string key = base64_decode(key_line);
  // 2 + 8 + 32 bytes. 42 divides by three, so the inner Base64 needs no padding.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  if (kStandin) {
    EXPECT_EQ(file, read_file(CORVANE_DEV_DIR "/minisign.pub"));
  }
}

TEST(GeneratedConfig, OnlyTheStandinEmbedsTheDevelopmentCa) {
  const AppConfig config = generated_app_config();
  if (kStandin) {
    EXPECT_EQ(config.dev_ca_pem, read_file(CORVANE_DEV_DIR "/ca.pem"));
    // Also catches a ca.pem that could not be read: two empty texts would pass the comparison
    // above.
    EXPECT_TRUE(config.dev_ca_pem.starts_with("-----BEGIN CERTIFICATE-----"));
  } else {
    EXPECT_EQ(config.dev_ca_pem, "");
  }
}

// A release build's back-off is its own: no variable of the environment changes it.
TEST(GeneratedConfig, OnlyTheStandinLetsItsTestsSetTheRetryWait) {
  const AppConfig config = generated_app_config();
  // An empty name means that there is no variable to read.
  EXPECT_EQ(config.dev_retry_variable, kStandin ? "CORVANE_DEV_RETRY_SECONDS" : "");
}

TEST(GeneratedConfig, CarriesTheCapabilityDeclaration) {
  const AppConfig config = generated_app_config();
  // Adding or removing a permission file changes this number.
  EXPECT_EQ(config.capabilities.permission_files.size(), 14u);
  ASSERT_EQ(config.capabilities.capability_files.size(), 1u);
  EXPECT_EQ(config.capabilities.capability_files[0].name, "default.json");
  // The flavour's service domain is filled into the URL patterns.
  EXPECT_NE(
      config.capabilities.capability_files[0].text.find(std::string("https://*.") + kDomain + "/*"),
      std::string::npos);
  // No placeholder may be left over anywhere in the file, not only in the pattern checked above.
  EXPECT_EQ(config.capabilities.capability_files[0].text.find("${"), std::string::npos);
}

TEST(GeneratedConfig, WindowIconIsRgbaOfTheIcon) {
  const AppConfig config = generated_app_config();
  // 1,048,576 bytes. ASSERT, because the lambda below indexes without checking bounds.
  ASSERT_EQ(config.window_icon_rgba.size(), 512u * 512u * 4u);
  auto pixel = [&](std::size_t x, std::size_t y) {
    // Rows follow each other from the top with four bytes per pixel, so pixel (256, 256) starts at
    // (256 * 512 + 256) * 4 = 525312.
    return &config.window_icon_rgba[(y * 512 + x) * 4];
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the margin is transparent";
  // The middle of the mark is the window's background colour, opaque: channel order RGBA.
  const std::uint8_t* centre = pixel(256, 256);
  // The tolerance allows for slight colour shifts in the image but still shows swapped channels:
  // with red and blue exchanged the first value would be 9, which is 3 away from 12.
  EXPECT_NEAR(centre[0], 12, 2);
  EXPECT_NEAR(centre[1], 10, 2);
  EXPECT_NEAR(centre[2], 9, 2);
  EXPECT_EQ(centre[3], 255);
}

TEST(GeneratedConfig, EmbeddedPagesAreThePageThatGoesOnAndThePageForAnUnavailableOne) {
  const AppConfig config = generated_app_config();
  ASSERT_EQ(config.assets.size(), 2u);
  // The order matters as well: other tests take the redirect page as asset 0.
  EXPECT_EQ(config.assets[0].key, "/index.html");
  EXPECT_EQ(config.assets[1].key, "/unavailable.html");
  for (const EmbeddedAsset& asset : config.assets) {
    EXPECT_EQ(asset.mime, "text/html") << asset.key;
    EXPECT_EQ(asset.script_hashes.size(), 1u) << asset.key;
  }
}

TEST(GeneratedConfig, EmbeddedPageRedirectsToTheWebApp) {
  const AppConfig config = generated_app_config();
  const EmbeddedAsset& asset = config.assets.at(0);
  EXPECT_EQ(asset.key, "/index.html");
  EXPECT_EQ(asset.mime, "text/html");
  auto page = decompress(asset);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page->find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(page->find("<title>Corvane</title>"), std::string::npos);
  EXPECT_NE(page->find("window.location = \"https://" + std::string(kDomain) + "/app\";"),
            std::string::npos);
  if (!kStandin) {
    EXPECT_EQ(page->size(), 211u);
  }
}

TEST(GeneratedConfig, PageHashIsTheSha256OfItsScriptText) {
  const AppConfig config = generated_app_config();
  for (const EmbeddedAsset& asset : config.assets) {
    SCOPED_TRACE(asset.key);
    auto page = decompress(asset);
    ASSERT_TRUE(page.ok());
    const auto open = page->find("<script>");
    const auto close = page->find("</script>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // "<script>" has 8 characters, so the text starts at open + 8 and its length is the distance
    // between the tags less those 8. The search needs an opening tag without attributes.
    const std::string script = page->substr(open + 8, close - open - 8);
    // A script trimmed or joined into one line would have another hash, and a browser compares the
    // hash of the text exactly as served.
    EXPECT_NE(script.find('\n'), std::string::npos) << "line breaks belong to the hashed text";
    ASSERT_EQ(asset.script_hashes.size(), 1u);
    EXPECT_EQ(asset.script_hashes[0], sha256_source(script));
    // 32 bytes make 44 Base64 characters, padding included; with the 8 characters before them and
    // the closing quote that is 53.
    EXPECT_EQ(asset.script_hashes[0].size(), 53u);  // 'sha256- + 44 + '
  }
}

TEST(GeneratedConfig, PageServedWithItsPolicy) {
  const AppConfig config = generated_app_config();
  // The last path names no asset and shows the fallback: the redirect page is served instead of an
  // error.
  for (const char* path : {"/", "", "/index", "/index.html", "/anything/else"}) {
    const EmbeddedAsset* asset = find_asset(config.assets, path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->key, "/index.html");
  }
  for (const EmbeddedAsset& asset : config.assets) {
    // Each page allows its own script, and only that one.
    const auto header = content_security_policy_header(config.content_security_policy, asset);
    ASSERT_TRUE(header.has_value());
    // The page's script-src is appended to the declared policy, which itself stays unchanged at
    // the front.
    EXPECT_EQ(*header,
              config.content_security_policy + "; script-src 'self' " + asset.script_hashes[0]);
  }
  for (const char* path : {"/unavailable.html", "/unavailable", "/unavailable/"}) {
    const EmbeddedAsset* asset = find_asset(config.assets, path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->key, "/unavailable.html");
  }
}

TEST(GeneratedConfig, DamagedCompressedBytesFailToDecompress) {
  const AppConfig config = generated_app_config();
  const EmbeddedAsset& real = config.assets.at(0);
  // Three kinds of damage: a stream without its last byte, a complete stream with one byte too
  // many, and bytes that were never a page. The second shows that decompression must use up its
  // whole input, not just reach the end of the page.
  std::vector<std::uint8_t> truncated(real.brotli.begin(), real.brotli.end() - 1);
  std::vector<std::uint8_t> trailing(real.brotli.begin(), real.brotli.end());
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::vector<std::uint8_t>* bytes : {&truncated, &trailing, &garbage}) {
    // The key is kept because the error message names it.
    const EmbeddedAsset damaged{real.key, *bytes, real.mime, {}};
    auto result = decompress(damaged);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Failed to decompress embedded asset `/index.html`");
  }
}

// Each value that start-up parses or checks, spoiled one at a time.
TEST(GeneratedConfig, ContextConstructionFailsOnAValueThatDoesNotParse) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*spoil)(AppConfig&);
    const char* message;  // exact text, or "" to only require failure
  };
  // The second row keeps the valid first endpoint and appends a bad one, so it fails only if the
  // whole list is checked.
  const Case cases[] = {
      {"plain-http endpoint",
       [](AppConfig& c) { c.updater.endpoints = {"http://corvane.test/x.json"}; },
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"second endpoint not https",
       [](AppConfig& c) { c.updater.endpoints.push_back("ftp://corvane.test/x.json"); },
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"endpoint that is no URL", [](AppConfig& c) { c.updater.endpoints = {"not a url"}; }, ""},
      {"version", [](AppConfig& c) { c.version_text = "7.0"; }, ""},
      {"window URL", [](AppConfig& c) { c.windows[0].url = "https://exa mple.test/"; }, ""},
      {"no window", [](AppConfig& c) { c.windows.clear(); }, ""},
  };
  for (const auto& c : cases) {
    // A fresh configuration for each case, so that one spoiled value cannot hide behind another.
    AppConfig config = generated_app_config();
    c.spoil(config);
    auto context = make_app_context(std::move(config));
    ASSERT_FALSE(context.ok()) << c.name;
    EXPECT_FALSE(context.error().message.empty()) << c.name;
    // True for a text with at least one character. Rows with "" leave the wording open and only
    // require that some message is given.
    if (*c.message) {
      EXPECT_EQ(context.error().message, c.message) << c.name;
    }
  }
  AppConfig no_endpoints = generated_app_config();
  no_endpoints.updater.endpoints.clear();
  // Start-up checks the endpoints that are there and does not require one, in contrast to the
  // window list, where an empty one fails above.
  EXPECT_TRUE(make_app_context(std::move(no_endpoints)).ok())
      << "an empty list is the updater's own error, not start-up's";
}

}  // namespace
}  // namespace corvane::config
