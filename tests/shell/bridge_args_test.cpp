// The argument reader: what a page's arguments give a command, or the exact rejection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/text_excerpt.h"

namespace corvane::shell {
namespace {

// The arguments as the request parse leaves them: text that is not JSON is no object.
CommandCall call_with(std::string command, const std::string& args, bool bytes = false) {
  // An empty or partial call is never made here: the command, the arguments and the bytes flag are
  // all set, so a test can combine valid arguments with a bytes payload.
  CommandCall call;
  call.command = std::move(command);
  // Without exceptions, text that does not parse gives a discarded value, which is not an object.
  // The readers then report the key as missing, as the "not json" row expects.
  call.args = nlohmann::json::parse(args, nullptr, /*allow_exceptions=*/false);
  call.bytes_payload = bytes;
  return call;
}

struct DoubleCase {
  std::string args;
  bool bytes;
  std::optional<double> value;  // set: accepted with this value
  // Not looked at when value is set.
  std::string error;            // otherwise: the rejection text
};

TEST(BridgeArgs, ARejectionQuotesAtMostAFewHundredCharactersOfAWrongValue) {
  // Ten mebibytes, far beyond the quoting limit, as a page can send any length of text.
  const std::string huge(10 * 1024 * 1024, 'y');
  auto value = read_double_arg(call_with("set_traffic_light_y", R"({"y":")" + huge + R"("})"), "y");
  ASSERT_FALSE(value.ok());
  // The opening quote counts towards the limit, which leaves kQuotedInputLength - 1 letters. The
  // ellipsis stands where the text was cut, so there is no closing quote.
  EXPECT_EQ(value.error().message,
            "invalid args `y` for command `set_traffic_light_y`: invalid type: string \"" +
                std::string(corvane::kQuotedInputLength - 1, 'y') + "\u2026, expected f64");
}

TEST(BridgeArgs, ReadsYAsADoubleOrRejectsWithTheExactText) {
  const std::string prefix = "invalid args `y` for command `set_traffic_light_y`: ";
  // Integers are accepted as doubles, and keys other than the one asked for are ignored. Key names
  // are case-sensitive, so "Y" does not supply y. Arguments that are not an object (null, an
  // array, a string, unparsable text) give the same missing-key text as an empty object. The last
  // row holds a valid y and is still rejected, because the bytes flag is looked at before the
  // value.
  const std::vector<DoubleCase> cases = {
      {R"({"y":20})", false, 20.0, ""},
      {R"({"y":20.5})", false, 20.5, ""},
      {R"({"y":-5})", false, -5.0, ""},
      {R"({"y":1e300})", false, 1e300, ""},
      {R"({"y":12,"other":"ignored"})", false, 12.0, ""},
      {R"({"y":"20"})", false, std::nullopt, prefix + "invalid type: string \"20\", expected f64"},
      {R"({"y":null})", false, std::nullopt, prefix + "invalid type: null, expected f64"},
      {R"({"y":true})", false, std::nullopt, prefix + "invalid type: boolean `true`, expected f64"},
      {R"({"y":[1]})", false, std::nullopt, prefix + "invalid type: sequence, expected f64"},
      {R"({"y":{}})", false, std::nullopt, prefix + "invalid type: map, expected f64"},
      {R"({})", false, std::nullopt, prefix + "command set_traffic_light_y missing required key y"},
      {R"({"Y":20})", false, std::nullopt,
       prefix + "command set_traffic_light_y missing required key y"},
      {R"(null)", false, std::nullopt,
       prefix + "command set_traffic_light_y missing required key y"},
      {R"([20])", false, std::nullopt,
       prefix + "command set_traffic_light_y missing required key y"},
      {R"("y")", false, std::nullopt,
       prefix + "command set_traffic_light_y missing required key y"},
      {R"(not json)", false, std::nullopt,
       prefix + "command set_traffic_light_y missing required key y"},
      {R"({"y":20})", true, std::nullopt,
       prefix + "command set_traffic_light_y expected a value for key y but the IPC call used a "
                "bytes payload"},
  };
  for (const DoubleCase& c : cases) {
    // Two rows have the same arguments and differ only in the bytes flag, so the trace names it.
    SCOPED_TRACE(c.args + (c.bytes ? " (bytes)" : ""));
    auto read = read_double_arg(call_with("set_traffic_light_y", c.args, c.bytes), "y");
    if (c.value) {
      ASSERT_TRUE(read.ok()) << read.error().message;
      // Compared exactly, since no arithmetic is done on the parsed number.
      EXPECT_EQ(*read, *c.value);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().message, c.error);
    }
  }
}

TEST(BridgeArgs, ReadsUrlAsAString) {
  const std::string prefix = "invalid args `url` for command `start_auth_session`: ";
  auto good =
      read_string_arg(call_with("start_auth_session", R"({"url":"https://a.test/"})"), "url");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "https://a.test/");

  // A number is not turned into text. The message tells the two kinds apart: 5 is an integer and
  // 5.5 a floating point.
  auto number = read_string_arg(call_with("start_auth_session", R"({"url":5})"), "url");
  ASSERT_FALSE(number.ok());
  EXPECT_EQ(number.error().message, prefix + "invalid type: integer `5`, expected a string");

  auto fraction = read_string_arg(call_with("start_auth_session", R"({"url":5.5})"), "url");
  ASSERT_FALSE(fraction.ok());
  EXPECT_EQ(fraction.error().message,
            prefix + "invalid type: floating point `5.5`, expected a string");

  auto missing = read_string_arg(call_with("start_auth_session", "{}"), "url");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            prefix + "command start_auth_session missing required key url");
}

TEST(BridgeArgs, AnOptionalStringMayBeAbsentButNotOfAnotherType) {
  // There are two layers: the outer result says whether the arguments were acceptable, and the
  // inner optional whether the key was there. An absent key is a success that holds no value.
  auto absent = read_optional_string_arg(call_with("c", "{}"), "label");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  // A key that is present with null does not count as absent, so a page that wants no label must
  // leave the key out.
  auto null = read_optional_string_arg(call_with("c", R"({"label":null})"), "label");
  EXPECT_FALSE(null.ok());
  // The same empty object passed above; the bytes flag alone makes it a rejection.
  auto bytes = read_optional_string_arg(call_with("c", "{}", true), "label");
  EXPECT_FALSE(bytes.ok());
}

}  // namespace
}  // namespace corvane::shell
