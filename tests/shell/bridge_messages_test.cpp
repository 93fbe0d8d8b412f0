// The messages between the page-side object and the program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge_module.h"
#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"

namespace corvane::shell {
namespace {

TEST(BridgeMessages, ARequestCarriesItsArgumentsAsJson) {
  const BridgeRequest request =
      parse_bridge_request(R"({"cmd":"set_traffic_light_y","args":{"y":20.5},"bytes":false})");
  // An empty refusal is how a parsed request shows that it was accepted.
  EXPECT_EQ(request.refusal, "");
  EXPECT_EQ(request.command, "set_traffic_light_y");
  EXPECT_EQ(request.args, nlohmann::json::parse(R"({"y":20.5})"));
  EXPECT_FALSE(request.bytes_payload);

  // Only the command is required. Missing arguments become an empty object, not null, and a
  // missing bytes flag counts as false.
  const BridgeRequest bare = parse_bridge_request(R"({"cmd":"x"})");
  EXPECT_EQ(bare.args, nlohmann::json::object());
  EXPECT_FALSE(bare.bytes_payload);
  // Only a JSON true flags a bytes payload; what else the page writes is ignored.
  EXPECT_FALSE(parse_bridge_request(R"({"cmd":"x","top":true,"bytes":"yes"})").bytes_payload);
  EXPECT_TRUE(parse_bridge_request(R"({"cmd":"x","bytes":true})").bytes_payload);
}

TEST(BridgeMessages, EveryMalformedRequestIsRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* refusal;
  };
  // The first five rows fail before any key is looked at. "null" and "[]" are valid JSON but not
  // objects, and a complete object followed by more text is refused as a whole, not read up to the
  // trailing part. The last three are objects whose cmd is absent or not a string.
  const Case cases[] = {
      {"", "the bridge request is not a JSON object"},
      {"null", "the bridge request is not a JSON object"},
      {"[]", "the bridge request is not a JSON object"},
      {"{", "the bridge request is not a JSON object"},
      {R"({"cmd":"x"} trailing)", "the bridge request is not a JSON object"},
      {"{}", "the bridge request has no command"},
      {R"({"cmd":null})", "the bridge request has no command"},
      {R"({"cmd":5})", "the bridge request has no command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_bridge_request(c.text).refusal, c.refusal);
  }
}

TEST(BridgeMessages, AnswersCarryTheValueOrTheRejection) {
  // Both sides are parsed before comparing, so key order and spacing in the answer text are not
  // fixed by the test.
  EXPECT_EQ(nlohmann::json::parse(bridge_answer(nlohmann::json::parse(R"({"batteryLevel":0.5})"))),
            nlohmann::json::parse(R"({"ok":true,"value":{"batteryLevel":0.5}})"));
  // A command with nothing to return still succeeds, with a null value.
  auto null = nlohmann::json::parse(bridge_answer(nlohmann::json(nullptr)));
  EXPECT_TRUE(null["ok"].get<bool>());
  EXPECT_TRUE(null["value"].is_null());
  // An error goes out under "error" with ok false, its message unchanged and with no value key.
  EXPECT_EQ(nlohmann::json::parse(bridge_answer(make_error("Command x not allowed by ACL"))),
            nlohmann::json::parse(R"({"ok":false,"error":"Command x not allowed by ACL"})"));
}

TEST(BridgeScripts, ThePageObjectIsNamedAndNeverNamesTheHandler) {
  // These names are part of what pages call, so the test spells them out instead of taking them
  // from the program.
  EXPECT_EQ(nlohmann::json::parse(bridge_page_names()),
            nlohmann::json::parse(R"({"object":"__CORVANE_BRIDGE__","invoke":"invoke"})"));
  // Searches the whole script text, so even a mention of the handler's name in a script comment
  // would fail.
  EXPECT_EQ(bridge_page_function().find(gtk::kBridgeHandler), std::string_view::npos)
      << "the page's world never names the handler";
}

}  // namespace
}  // namespace corvane::shell
