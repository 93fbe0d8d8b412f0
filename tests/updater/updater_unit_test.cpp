// The updater's rules that need no server: manifest reading, platform choice, request URLs,
// dates, lengths, status texts and the bundle path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/updater/platform.h"
#include "corvane/updater/updater.h"
#include "endpoint_url.h"
#include "http_status.h"
#include "manifest.h"
#include "rfc3339.h"

namespace corvane::updater {
namespace {

// Parses a version that a test needs in order to go on. ASSERT_TRUE cannot stand here, because it
// returns without a value and this function must return a Version. A text that does not parse is
// therefore recorded as a failure and a default Version is handed back, so that an empty result is
// not dereferenced.
Version v(std::string_view text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Version{};
}

// Both keys are set before main runs, so platform_keys() must not rely on namespace-scope objects
// of another source file that may be initialised later. The order matters too: index 0 is the key
// expected to win when a manifest holds both.
const std::string kAppKey = platform_keys()[0];   // e.g. "linux-x86_64-app"
const std::string kBareKey = platform_keys()[1];  // e.g. "linux-x86_64"

TEST(UpdaterPlatform, KeysOfThisMachine) {
  EXPECT_EQ(kAppKey, std::string(kTarget) + "-" + std::string(kArch) + "-app");
  EXPECT_EQ(kBareKey, std::string(kTarget) + "-" + std::string(kArch));
#if defined(__linux__) && defined(__x86_64__)
  // Pins the literal text on one platform. A changed kTarget or kArch would alter both sides of
  // the checks above, and they would still pass.
  EXPECT_EQ(kAppKey, "linux-x86_64-app");
#endif
}

// Compares the whole filled URL, so text that is not a placeholder has to come through untouched.
// Both spellings may occur in one endpoint: %7B%7Bbundle_type%7D%7D/{{bundle_type}} becomes
// app/app.
TEST(UpdaterEndpoint, PlaceholdersFilledInOrder) {
  const std::string t(kTarget), a(kArch);
  const struct {
    std::string endpoint;
    std::string version;
    std::string expected;
  } cases[] = {
      {"https://u.test/latest.json", "7.0.2", "https://u.test/latest.json"},
      {"https://u.test/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", "7.0.2",
       "https://u.test/" + t + "/" + a + "/7.0.2?b=app"},
      // The forms a URL parser leaves braces in.
      {"https://u.test/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D", "7.0.2",
       "https://u.test/" + t + "-" + a + "/7.0.2"},
      {"https://u.test/%7B%7Bbundle_type%7D%7D/{{bundle_type}}", "1.0.0", "https://u.test/app/app"},
      // "+" of build metadata would read as a space in a query.
      {"https://u.test/{{current_version}}", "7.0.2-beta.1+build.5",
       "https://u.test/7.0.2-beta.1%2Bbuild.5"},
      // Lower-case escapes are not the encoded form of a placeholder.
      {"https://u.test/%7b%7btarget%7d%7d", "1.0.0", "https://u.test/%7b%7btarget%7d%7d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_endpoint_placeholders(c.endpoint, v(c.version)), c.expected) << c.endpoint;
  }
}

TEST(UpdaterEndpoint, VersionEncoding) {
  EXPECT_EQ(encode_version_for_url("1.2.3+a.b"), "1.2.3%2Ba.b");
  // Five bytes become thirteen characters: "1" stays, while the control byte 0x01, DEL and the two
  // UTF-8 bytes of é each turn into a percent sign and two upper-case hex digits.
  EXPECT_EQ(encode_version_for_url(std::string("1\x01\x7F\xC3\xA9", 5)), "1%01%7F%C3%A9");
  EXPECT_EQ(encode_version_for_url("1.0.0-rc.1"), "1.0.0-rc.1");
}

// Only an executable in <Name>.app/Contents/MacOS has a bundle to replace.
TEST(UpdaterBundlePath, FromExecutablePath) {
  // The case with ".." expects the path to be reduced before its folders are matched:
  // Contents/MacOS/../MacOS counts as Contents/MacOS. Folder names are matched with their case, so
  // "contents" and "macos" are refused, and ".app" alone fails because the name before the suffix
  // is empty.
  const struct {
    std::string executable;
    std::string expected;  // empty: fails with errors::kNoExtractPath
  } cases[] = {
      {"/opt/Corvane.app/Contents/MacOS/corvane", "/opt/Corvane.app"},
      {"/home/me/My Apps/Corvane's.app/Contents/MacOS/corvane-desktop",
       "/home/me/My Apps/Corvane's.app"},
      {"/Corvane.app/Contents/MacOS/corvane", "/Corvane.app"},
      {"/opt/Corvane.app/Contents/MacOS/../MacOS/corvane", "/opt/Corvane.app"},
      {"Corvane.app/Contents/MacOS/corvane", "Corvane.app"},
      // A program installed outside a bundle: replacing its folder would replace /usr/bin.
      {"/usr/bin/corvane-desktop", ""},
      {"/opt/corvane/bin/corvane", ""},
      // "Contents/MacOS" higher up is not the executable's own folder.
      {"/x/Corvane.app/Contents/MacOS/helpers/tool", ""},
      {"/x/Contents/MacOS/y/Corvane.app/corvane", ""},
      // The bundle folder must be named <Name>.app.
      {"/x/Corvane/Contents/MacOS/corvane", ""},
      {"/x/.app/Contents/MacOS/corvane", ""},
      {"/x/Corvane.apps/Contents/MacOS/corvane", ""},
      {"/x/Corvane.app/contents/MacOS/corvane", ""},
      {"/x/Corvane.app/Contents/macos/corvane", ""},
      {"/Contents/MacOS/corvane", ""},
      {"Contents/MacOS/corvane", ""},
      {"/x/Corvane.app/Contents/MacOS/", ""},
      {"/corvane", ""},
      {"corvane", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto bundle = bundle_path_for(c.executable);
    // An empty path is never an expected success, so it can mark the failing cases. The ASSERT
    // lines end the test at the first mismatch, because the lines after them read the error or the
    // path, and only one of the two is there. The path streamed into the first message is
    // evaluated only when a bundle was wrongly found.
    if (c.expected.empty()) {
      ASSERT_FALSE(bundle) << c.executable << " gave " << bundle->string();
      EXPECT_EQ(bundle.error().message, errors::kNoExtractPath);
    } else {
      ASSERT_TRUE(bundle) << c.executable;
      EXPECT_EQ(bundle->string(), c.expected) << c.executable;
    }
  }
}

// One settings object is changed step by step, so each create() call depends on the assignments
// before it. The first call has a good executable path and lacks only endpoints, which ties its
// error to that one cause.
TEST(UpdaterCreate, Errors) {
  UpdaterSettings settings;
  settings.version = v("7.0.2");
  settings.executable_path = "/opt/Corvane.app/Contents/MacOS/corvane";
  auto none = Updater::create(settings);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, errors::kNoEndpoints);

  settings.endpoints = {"https://u.test/latest.json"};
  // With an endpoint now set, the path is the only fault left. A bare file name has no folders
  // around it, so no bundle can be derived.
  settings.executable_path = "corvane";
  auto no_folder = Updater::create(settings);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message, errors::kNoExtractPath);

  // A program whose place is not known has no bundle to replace.
  settings.executable_path.clear();
  auto own = Updater::create(settings);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().message, errors::kNoExtractPath);

  // Restoring the first path shows that the refusals above came from the path alone, as the
  // endpoint is unchanged since it was set.
  settings.executable_path = "/opt/Corvane.app/Contents/MacOS/corvane";
  auto bundled = Updater::create(settings);
  ASSERT_TRUE(bundled) << bundled.error().message;
  EXPECT_EQ(bundled->bundle_path(), "/opt/Corvane.app");
}

// A length is plain decimal digits with at most a leading "+". The largest 64-bit value is still
// accepted, and one more gives nullopt instead of wrapping round to 0. An announced "0" is a real
// length and must stay distinct from nullopt, which the comparison of optionals checks.
TEST(UpdaterHttp, AnnouncedLength) {
  const struct {
    std::string value;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"1234", 1234},
      {"+1234", 1234},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // beyond 64 bits
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"12 34", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"12\x01", std::nullopt},
      {"12\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(announced_length(c.value), c.expected) << c.value;
}

TEST(UpdaterHttp, StatusWithReasonPhrase) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  EXPECT_EQ(status_with_reason(203), "203 Non-Authoritative Information");
  // A code without a known reason phrase gives the number alone, with no trailing space.
  EXPECT_EQ(status_with_reason(599), "599");
}

TEST(UpdaterDate, Rfc3339) {
  // The expected message tells how far reading got. Text that stops early is a premature end, and
  // a wrong character at a fixed place is invalid: in "12:30Z" the "Z" stands where ":" is due.
  // Text of the right shape with an impossible value, such as 29 February 2023 or an offset of 24
  // hours, is out of range. Anything after a complete date is trailing input, even one space.
  const struct {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"2024-05-01T12:30:00Z", ""},
      {"2024-05-01t12:30:00z", ""},
      {"2024-05-01T12:30:00.123456789+02:00", ""},
      {"2024-05-01T12:30:00-07:30", ""},
      {"2024-02-29T00:00:00Z", ""},  // leap year
      {"2016-12-31T23:59:60Z", ""},  // leap second
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T12:30Z", "input contains invalid characters"},
      {"2024-05-01T12:30:00", "premature end of input"},
      {"2024-05-01 12:30:00Z", "input contains invalid characters"},
      {"2024-05-01T12:30:00.Z", "input contains invalid characters"},
      {"2024-05-01T12:30:00+0200", "input contains invalid characters"},
      {"2024-05-01T12:30:00Z ", "trailing input"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2024-13-01T00:00:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T12:30:00+24:00", "input is out of range"},
      {"24-05-01T12:30:00Z", "input contains invalid characters"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    } else {
      // Must be fatal, because the next line reads an error that exists only when parsing failed.
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().message, c.error) << c.text;
    }
  }
  auto offset = parse_rfc3339("2024-05-01T12:30:00.5-07:30");
  ASSERT_TRUE(offset);
  // The sign covers hours and minutes together: -(7 * 60 + 30) is -450. Applying it to the hours
  // alone would give -390.
  EXPECT_EQ(offset->offset_minutes, -450);
  // Fraction digits count from the left, so ".5" is half a second, 500000000 nanoseconds, and not
  // 5.
  EXPECT_EQ(offset->nanosecond, 500000000u);
}

// ---------------------------------------------------------------------------------------
// Manifest reading and platform choice.

nlohmann::json entry(const std::string& url) {
  // The signature is derived from the URL, so a test can tell which entry it was taken from.
  // nlohmann::json reads this list of pairs with text keys as an object.
  return {{"url", url}, {"signature", "sig-of-" + url}};
}

TEST(UpdaterManifest, ReadingRules) {
  using nlohmann::json;
  // Names both keys in the order they are tried. It is built from the constants so that the
  // expected text fits the machine running the test.
  const std::string none_found = "None of the fallback platforms `[\"" + kAppKey + "\", \"" +
                                 kBareKey + "\"]` were found in the response `platforms` object";
  const struct {
    const char* name;
    json manifest;
    std::string error;    // of reading or of choosing; empty when both succeed
    std::string version;  // expected version
    std::string url;      // expected package URL
  } cases[] = {
      {"platforms, app key",
       {{"version", "7.1.0"},
        {"platforms", {{kAppKey, entry("https://p/app")}, {kBareKey, entry("https://p/bare")}}}},
       "",
       "7.1.0",
       "https://p/app"},
      {"fallback key",
       {{"version", "7.1.0"},
        {"platforms",
         {{"darwin-aarch64", entry("https://p/mac")}, {kBareKey, entry("https://p/bare")}}}},
       "",
       "7.1.0",
       "https://p/bare"},
      {"top level url and signature",
       {{"version", "7.1.0"}, {"url", "https://p/top"}, {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"platforms win over top level",
       {{"version", "7.1.0"},
        {"url", "https://p/top"},
        {"signature", "s"},
        {"platforms", {{kBareKey, entry("https://p/bare")}}}},
       "",
       "7.1.0",
       "https://p/bare"},
      {"top level url unused and invalid beside platforms",
       {{"version", "7.1.0"}, {"url", "::"}, {"platforms", {{kBareKey, entry("https://p/bare")}}}},
       "",
       "7.1.0",
       "https://p/bare"},
      {"no entry for this machine",
       {{"version", "7.1.0"}, {"platforms", {{"darwin-aarch64-app", entry("https://p/mac")}}}},
       none_found,
       "",
       ""},
      {"empty platforms",
       {{"version", "7.1.0"}, {"platforms", json::object()}},
       none_found,
       "",
       ""},
      {"leading v",
       {{"version", "v7.1.0"}, {"url", "https://p/top"}, {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"leading vv",
       {{"version", "vv7.1.0"}, {"url", "https://p/top"}, {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"name in place of version",
       {{"name", "7.1.0"}, {"url", "https://p/top"}, {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"name and version",
       {{"name", "7.1.0"}, {"version", "7.1.0"}, {"url", "https://p/top"}, {"signature", "s"}},
       "duplicate field `version`",
       "",
       ""},
      {"no version",
       {{"url", "https://p/top"}, {"signature", "s"}},
       "missing field `version`",
       "",
       ""},
      {"version not text",
       {{"version", 7}, {"url", "https://p/top"}, {"signature", "s"}},
       "invalid type: number for `version`, expected a string",
       "",
       ""},
      {"no url",
       {{"version", "7.1.0"}, {"signature", "s"}},
       "the `url` field was not set on the updater response",
       "",
       ""},
      {"no url, no signature",
       {{"version", "7.1.0"}},
       "the `url` field was not set on the updater response",
       "",
       ""},
      {"no signature",
       {{"version", "7.1.0"}, {"url", "https://p/top"}},
       "the `signature` field was not set on the updater response",
       "",
       ""},
      {"notes not text",
       {{"version", "7.1.0"}, {"notes", 7}, {"url", "https://p/top"}, {"signature", "s"}},
       "invalid type: number for `notes`, expected a string",
       "",
       ""},
      {"notes and pub_date null",
       {{"version", "7.1.0"},
        {"notes", nullptr},
        {"pub_date", nullptr},
        {"url", "https://p/top"},
        {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"calendar-only pub_date",
       {{"version", "7.1.0"},
        {"pub_date", "2024-05-01"},
        {"url", "https://p/top"},
        {"signature", "s"}},
       "invalid value for `pub_date`: premature end of input",
       "",
       ""},
      {"full pub_date",
       {{"version", "7.1.0"},
        {"pub_date", "2024-05-01T10:00:00+02:00"},
        {"url", "https://p/top"},
        {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"platform entry without signature",
       {{"version", "7.1.0"}, {"platforms", {{kAppKey, {{"url", "https://p/app"}}}}}},
       "missing field `signature` in platform `" + kAppKey + "`",
       "",
       ""},
      {"other keys ignored",
       {{"version", "7.1.0"}, {"whatever", {1, 2}}, {"url", "https://p/top"}, {"signature", "s"}},
       "",
       "7.1.0",
       "https://p/top"},
      {"not an object", json::array({1, 2}),
       "invalid type: array for `manifest`, expected an object", "", ""},
  };
  for (const auto& c : cases) {
    // Stays empty when reading and choosing both succeed, so the single comparison at the end of
    // the loop covers success and both kinds of failure.
    std::string error;
    auto manifest = read_manifest(c.manifest);
    if (!manifest) {
      error = manifest.error().message;
    } else {
      auto chosen = choose_platform(*manifest);
      if (!chosen) {
        error = chosen.error().message;
      } else {
        EXPECT_EQ(manifest->version.to_string(), c.version) << c.name;
        EXPECT_EQ(chosen->url, c.url) << c.name;
        EXPECT_EQ(chosen->signature, c.url == "https://p/top" ? "s" : "sig-of-" + c.url) << c.name;
      }
    }
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(UpdaterManifest, VersionSyntaxAndUrlErrorsAreTheComponentsOwn) {
  auto bad_version = read_manifest({{"version", "7.1"}, {"url", "https://p/"}, {"signature", "s"}});
  ASSERT_FALSE(bad_version);
  // The message must equal the one Version::parse gives, so text added around it while reading the
  // manifest would fail here.
  EXPECT_EQ(bad_version.error().message, Version::parse("7.1").error().message);

  auto bad_url = read_manifest({{"version", "7.1.0"}, {"url", "no scheme"}, {"signature", "s"}});
  // Only the refusal is checked, not its wording. At top level without `platforms` the URL is
  // needed, unlike the "::" above, which goes unused and is accepted.
  EXPECT_FALSE(bad_url);
}

// Writing a manifest out again recurses once per level: a body nested without bound is
// refused before it is parsed.
TEST(UpdaterManifest, NestingLimit) {
  // Wraps inner in depth pairs of square brackets: nested(2, "1") gives [[1]].
  auto nested = [](std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  // Objects and arrays share one limit of 64 levels, so an object around 63 arrays passes and one
  // around 64 fails. The last case has 60 real levels. If its escaped quote were taken for the end
  // of the string, the 100 braces after it would count as well and reach 160.
  const struct {
    std::string body;
    bool accepted;
  } cases[] = {
      {nested(64), true},
      {nested(65), false},
      {nested(1000000), false},
      {"{\"a\":" + nested(63) + "}", true},
      {"{\"a\":" + nested(64) + "}", false},
      // Brackets inside strings, escaped quotes included, do not nest.
      {nested(60, "\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\""), true},
  };
  for (const auto& c : cases) {
    auto decoded = decode_json_body(c.body);
    // Only the first 80 characters are printed, since the largest body is two million characters
    // long.
    EXPECT_EQ(decoded.ok(), c.accepted) << c.body.substr(0, 80);
    // The result is tested again because error() may be read only on failure. A body wrongly
    // accepted has already been reported by the line above.
    if (!c.accepted && !decoded) {
      EXPECT_EQ(decoded.error().message,
                "error decoding response body: arrays and objects nested deeper than 64 levels");
    }
  }
}

TEST(UpdaterManifest, NotJson) {
  auto decoded = decode_json_body("<html>oops</html>");
  ASSERT_FALSE(decoded);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // parser's own wording after it open.
  EXPECT_EQ(decoded.error().message.rfind("error decoding response body: ", 0), 0u);
}

}  // namespace
}  // namespace corvane::updater
