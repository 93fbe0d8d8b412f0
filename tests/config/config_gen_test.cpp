// Pieces of the build-time generator whose faults would not show in the shipped values:
// the placeholder rules, inline-script extraction and C++ literals, and the reader's
// messages for data of the wrong type, which fail the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corvane/config/app_config.h"
#include "cpp_writer.h"
#include "declared_data.h"
#include "embedded_page.h"
#include "placeholders.h"

namespace corvane::config_gen {
namespace {

TEST(ConfigGen, PageTemplateValuesCannotLeaveTheScriptString) {
  // The value holds everything that could end the string or the element: a quote, a closing script
  // tag, a backslash and a line break.
  const FlavorValues values = {{"webAppUrl", "https://x.test/\"</script><script>alert(1)//\\\n"}};
  auto page = fill_placeholders("<script>location = \"${webAppUrl}\";</script>", values,
                                PlaceholderRule::script_string);
  ASSERT_TRUE(page.ok());
  // The quote gets a backslash, the value's own backslash is doubled and the line break becomes
  // \x0A. Each "<" becomes \x3C, because an HTML parser ends the script at "</script" even inside
  // a JavaScript string. The tags of the template itself stay as they are.
  EXPECT_EQ(
      *page,
      "<script>location = \"https://x.test/\\\"\\x3C/script>\\x3Cscript>alert(1)//\\\\\\x0A\";"
      "</script>");
  // Had the value's closing tag survived, the opening tag after it would have started a second
  // script.
  EXPECT_EQ(inline_scripts(*page).size(), 1u);
}

TEST(ConfigGen, UnknownOrUnterminatedPlaceholderFailsUnderEveryRule) {
  const FlavorValues values = {{"webAppUrl", "https://x.test/"}};
  for (const auto rule : {PlaceholderRule::json_text, PlaceholderRule::script_string,
                          PlaceholderRule::url_pattern_host}) {
    // Names are case-sensitive: webAppURL is not webAppUrl. An unknown name is an error rather
    // than empty text, so a misspelt placeholder stops the build.
    EXPECT_FALSE(fill_placeholders("${webAppURL}", values, rule).ok());
    EXPECT_FALSE(fill_placeholders("${webAppUrl", values, rule).ok());
    // Only "${" opens a placeholder; a lone "$" or a pair of braces passes through unchanged.
    auto plain = fill_placeholders("no placeholder, $ and {} alone", values, rule);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, "no placeholder, $ and {} alone");
  }
}

// Values that land in a capability's URL patterns may only be plain host names.
TEST(ConfigGen, UrlPatternPlaceholdersTakeOnlyPlainHostNames) {
  // Accepted are lower-case letters, digits, hyphens and inner dots. The rejected rows carry a
  // path, a port, a capital, an empty label, nothing at all, or characters with a meaning in URL
  // patterns such as "*", "{", "(" and "?", any of which could change what the finished pattern
  // matches.
  const struct {
    const char* value;
    bool accepted;
  } cases[] = {
      {"corvane.test", true},
      {"a-b.c0.test", true},
      {"corvane.test/*", false},
      {"*.test", false},
      {"corvane.test:8443", false},
      {"Corvane.test", false},
      {".test", false},
      {"test.", false},
      {"", false},
      {"a{b}.test", false},
      {"a(b).test", false},
      {"a?.test", false},
  };
  for (const auto& c : cases) {
    const FlavorValues values = {{"serviceDomain", c.value}};
    auto filled = fill_placeholders("https://*.${serviceDomain}/*", values,
                                    PlaceholderRule::url_pattern_host);
    EXPECT_EQ(filled.ok(), c.accepted) << c.value;
    if (filled.ok()) {
      EXPECT_EQ(*filled, std::string("https://*.") + c.value + "/*");
    }
    // The same value goes into the application document as it is.
    EXPECT_TRUE(fill_placeholders("${serviceDomain}", values, PlaceholderRule::json_text).ok());
  }
}

TEST(ConfigGen, InlineScriptsAreTheTextBetweenTheTags) {
  // Five elements, three of which count. Tag names match in any case, the ">" inside the quoted
  // data-src does not end the opening tag, and a space may stand before the ">" of a closing tag.
  // The element with src has no inline text, <scripts> is a different name, and the last closing
  // tag is cut off by the end of the text.
  const std::string html =
      "<SCRIPT type=\"module\">\n  a();\n</SCRIPT>"
      "<script src=\"x.js\"></script>"
      "<script data-src='>'>b()</script >"
      "<scripts>not a script</scripts>"
      "<script>c()</script";
  const auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 3u);
  // Line breaks and indentation are kept, since a policy hash covers the exact text between the
  // tags.
  EXPECT_EQ(scripts[0], "\n  a();\n");
  EXPECT_EQ(scripts[1], "b()");
  EXPECT_EQ(scripts[2], "c()");
}

TEST(ConfigGen, Sha256SourceOfKnownText) {
  // SHA-256("") is e3b0c442...b855; its Base64 form is well known.
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(ConfigGen, CppStringLiteralEscapes) {
  EXPECT_EQ(cpp_string_literal("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
  // Octal escapes stop after three digits, so a following digit stays a digit.
  EXPECT_EQ(cpp_string_literal("\xC3\xA9"
                               "1\t"),
            "\"\\303\\2511\\011\"");
}

TEST(ConfigGen, DevFileMustBeAPlainName) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "config_gen_devfile";
  std::filesystem::create_directories(dir / "flavors");
  {
    // app.json only names the placeholder; its value comes from the flavour's file, here an object
    // that points to a file outside the folder by way of "..".
    std::ofstream(dir / "app.json") << R"({"key": "${updatePublicKey}"})";
    std::ofstream(dir / "flavors" / "standin.json")
        << R"({"updatePublicKey": {"devFile": "../secret", "as": "text"}})";
  }
  auto data = read_declared_data(dir, "standin", dir);
  ASSERT_FALSE(data.ok());
  // No file called "secret" is created, so checking the message tells the refusal of the name
  // apart from a mere failure to open it.
  EXPECT_NE(data.error().message.find("plain file name"), std::string::npos);
}

// The reader that the generator runs over what it embeds: a setting of the wrong type or
// form fails the build with a message that names it.
TEST(ConfigReader, NamesTheSettingThatIsWrong) {
  // Each case below spoils one setting in a copy of this document, so the document must stay valid
  // as a whole or the cases would report some other error.
  const nlohmann::json valid = nlohmann::json::parse(R"({
    "productName": "Corvane", "identifier": "com.velmora.desktop",
    "packageName": "corvane-desktop", "version": "7.0.2",
    "windows": [{"label": "main", "url": "https://corvane.test/app", "title": "",
      "width": 1280.0, "height": 800.0, "minWidth": 800.0, "minHeight": 600.0,
      "resizable": true, "maximizable": true, "minimizable": true, "closable": true,
      "fullscreen": false, "maximized": false, "focus": true, "visible": true,
      "decorations": true, "titleBarStyle": "overlay", "backgroundColor": "#0C0A09FF",
      "incognito": false, "zoomHotkeys": false, "devtools": false}],
    "security": {"contentSecurityPolicy": "default-src 'self'",
                 "addEmbeddedHashesToPolicy": true},
    "deepLink": {"schemes": ["corvane"]},
    "updater": {"endpoints": ["https://corvane.test/latest.json"], "pubkey": "key",
                "startLimitSeconds": 60},
    "navigation": {"serviceDomain": "corvane.test", "appleSigninHost": "appleid.apple.test",
                   "appleDomain": "apple.test", "supabaseProjectHost": "project.supabase.test"},
    "serviceApiOrigin": "https://api.corvane.test",
    "installerDownloadUrl": "https://corvane.test/Corvane.dmg", "devCaPem": "",
    "devRetryVariable": "",
    "embeddedAssets": [{"key": "/index.html", "mime": "text/html", "scriptHashes": ["'h'"]}]
  })");
  // Any bytes will do: the reader takes them as they are and does not decompress them. The file
  // name is "assets" followed by the asset's key.
  const std::vector<std::uint8_t> page = {1, 2, 3};
  auto read = [&](const std::string& document) {
    const std::vector<std::uint8_t> bytes(document.begin(), document.end());
    const config::EmbeddedFile files[] = {{"app.json", bytes}, {"assets/index.html", page}};
    return config::read_app_config(files);
  };
  auto good = read(valid.dump());
  ASSERT_TRUE(good.ok()) << good.error().message;
  // The last two digits of #0C0A09FF are the alpha value, FF.
  EXPECT_EQ(good->windows.at(0).background.a, 255);
  EXPECT_EQ(good->assets.at(0).brotli.size(), 3u);
  // Settings that the program does not carry are read past, there or not.
  for (const char* unread : {"packageName", "serviceApiOrigin"}) {
    nlohmann::json without = valid;
    without.erase(unread);
    auto read_without = read(without.dump());
    EXPECT_TRUE(read_without.ok()) << unread << ": " << read_without.error().message;
  }

  // The two colour rows fail for different reasons: #0C0A0 has too few digits, while #0C0A0G has
  // the right number but one that is not hexadecimal. The last row is well formed, but no embedded
  // file matches its key.
  const struct {
    const char* pointer;   // JSON pointer of the spoiled setting
    nlohmann::json value;  // null: the setting is removed
    const char* message;
  } cases[] = {
      {"/windows/0/width", "wide", "app.json: `windows[0].width` must be a number"},
      {"/windows/0/maximizable", nullptr, "app.json: missing `windows[0].maximizable`"},
      {"/windows/0/titleBarStyle", "hidden",
       "app.json: `windows[0].titleBarStyle` must be visible, transparent or overlay"},
      {"/windows/0/backgroundColor", "#0C0A0",
       "app.json: `windows[0].backgroundColor` must be "
       "#RRGGBB or #RRGGBBAA"},
      {"/windows/0/backgroundColor", "#0C0A0G",
       "app.json: `windows[0].backgroundColor` must be "
       "#RRGGBB or #RRGGBBAA"},
      {"/windows", "main", "app.json: `windows` must be a list"},
      {"/windows/0", 1, "app.json: `windows[0]` must be an object"},
      {"/deepLink/schemes", nlohmann::json::array({"corvane", 1}),
       "app.json: `deepLink.schemes` must be a list of texts"},
      {"/security", "strict", "app.json: `security` must be an object"},
      {"/version", 702, "app.json: `version` must be a text"},
      {"/embeddedAssets/0/key", "/gone.html",
       "the configuration has no bytes for the embedded asset `/gone.html`"},
  };
  for (const auto& c : cases) {
    nlohmann::json spoiled = valid;
    const nlohmann::json::json_pointer pointer(c.pointer);
    if (c.value.is_null()) {
      // For /windows/0/maximizable the parent is the object /windows/0 and the last part is the
      // key to erase. Assigning null instead would leave the key in place and test something other
      // than a missing setting.
      spoiled[pointer.parent_pointer()].erase(pointer.back());
    } else {
      spoiled[pointer] = c.value;
    }
    auto result = read(spoiled.dump());
    ASSERT_FALSE(result.ok()) << c.pointer;
    // The whole text is compared, so the path in it, such as `windows[0].width`, has to lead to
    // the exact setting.
    EXPECT_EQ(result.error().message, c.message) << c.pointer;
  }
  EXPECT_EQ(read("{").error().message, "app.json: not valid JSON");
}

}  // namespace
}  // namespace corvane::config_gen
