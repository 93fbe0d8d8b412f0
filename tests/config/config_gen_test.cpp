// Pieces of the build-time generator whose faults would not show in the shipped values:
// placeholders, script-string escaping, inline-script extraction and C++ literals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cpp_writer.h"
#include "declared_data.h"
#include "embedded_page.h"

namespace corvane::config_gen {
namespace {

TEST(ConfigGen, PageTemplateValuesCannotLeaveTheScriptString) {
  const FlavorValues values = {{"webAppUrl", "https://x.test/\"</script><script>alert(1)//\\\n"}};
  auto page = fill_page_template("<script>location = \"${webAppUrl}\";</script>", values);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(
      *page,
      "<script>location = \"https://x.test/\\\"\\x3C/script>\\x3Cscript>alert(1)//\\\\\\x0A\";"
      "</script>");
  EXPECT_EQ(inline_scripts(*page).size(), 1u);
}

TEST(ConfigGen, UnknownOrUnterminatedPlaceholderFails) {
  const FlavorValues values = {{"webAppUrl", "https://x.test/"}};
  EXPECT_FALSE(fill_page_template("${webAppURL}", values).ok());
  EXPECT_FALSE(fill_page_template("${webAppUrl", values).ok());
  auto plain = fill_page_template("no placeholder, $ and {} alone", values);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "no placeholder, $ and {} alone");
}

TEST(ConfigGen, InlineScriptsAreTheTextBetweenTheTags) {
  const std::string html =
      "<SCRIPT type=\"module\">\n  a();\n</SCRIPT>"
      "<script src=\"x.js\"></script>"
      "<script data-src='>'>b()</script >"
      "<scripts>not a script</scripts>"
      "<script>c()</script";
  const auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 3u);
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
    std::ofstream(dir / "app.json") << R"({"key": "${updatePublicKey}"})";
    std::ofstream(dir / "flavors" / "standin.json")
        << R"({"updatePublicKey": {"devFile": "../secret", "as": "text"}})";
  }
  auto data = read_declared_data(dir, "standin", dir);
  ASSERT_FALSE(data.ok());
  EXPECT_NE(data.error().message.find("plain file name"), std::string::npos);
}

}  // namespace
}  // namespace corvane::config_gen
