// The messages between the relay script and the program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"

namespace corvane::shell {
namespace {

TEST(BridgeMessages, ARequestCarriesItsArgumentsAsJsonText) {
  auto request = parse_bridge_request(
      R"({"id":"k:1","cmd":"set_traffic_light_y","args":{"y":20.5},"bytes":false,"top":true})");
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->id, "k:1");
  EXPECT_EQ(request->command, "set_traffic_light_y");
  EXPECT_EQ(nlohmann::json::parse(request->args_json), nlohmann::json::parse(R"({"y":20.5})"));
  EXPECT_FALSE(request->bytes_payload);
  EXPECT_TRUE(request->top_frame);
}

TEST(BridgeMessages, MissingFlagsMeanNoBytesAndNotTheTopFrame) {
  auto request = parse_bridge_request(R"({"id":"1","cmd":"x"})");
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->args_json, "{}");
  EXPECT_FALSE(request->bytes_payload);
  EXPECT_FALSE(request->top_frame);
  auto truthy = parse_bridge_request(R"({"id":"1","cmd":"x","top":1,"bytes":"yes"})");
  ASSERT_TRUE(truthy.ok());
  EXPECT_FALSE(truthy->top_frame);  // only a JSON true counts
  EXPECT_FALSE(truthy->bytes_payload);
}

TEST(BridgeMessages, MalformedRequestsAreRefused) {
  for (const char* text : {"", "null", "[]", R"({"cmd":"x"})", R"({"id":1,"cmd":"x"})",
                           R"({"id":"1","cmd":null})", "{"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_bridge_request(text).ok());
  }
}

TEST(BridgeMessages, AnswersNameTheirCall) {
  auto ok = nlohmann::json::parse(bridge_answer("a:1", std::string(R"({"batteryLevel":0.5})")));
  EXPECT_EQ(ok, nlohmann::json::parse(R"({"id":"a:1","ok":true,"value":{"batteryLevel":0.5}})"));
  auto null = nlohmann::json::parse(bridge_answer("a:2", std::string("null")));
  EXPECT_TRUE(null["ok"].get<bool>());
  EXPECT_TRUE(null["value"].is_null());
  auto refused =
      nlohmann::json::parse(bridge_answer("a:3", make_error("Command x not allowed by ACL")));
  EXPECT_EQ(refused, nlohmann::json::parse(
                         R"({"id":"a:3","ok":false,"error":"Command x not allowed by ACL"})"));
}

TEST(BridgeScripts, NameTheObjectTheHandlerAndTheEvents) {
  const std::string page = bridge_page_script();
  EXPECT_NE(page.find("\"__CORVANE_BRIDGE__\""), std::string::npos);
  EXPECT_NE(page.find(std::string(kBridgeRequestEvent)), std::string::npos);
  EXPECT_EQ(page.find(std::string(kBridgeHandler)), std::string::npos)
      << "the page's world never names the handler";
  const std::string relay = bridge_relay_script();
  EXPECT_NE(relay.find("\"" + std::string(kBridgeHandler) + "\""), std::string::npos);
  EXPECT_NE(relay.find(std::string(kBridgeAnswerEvent)), std::string::npos);
}

}  // namespace
}  // namespace corvane::shell
