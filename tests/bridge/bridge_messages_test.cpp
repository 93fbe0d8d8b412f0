// The messages between the relay script and the program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"

namespace corvane::shell {
namespace {

// A message is one mark character, `T` for the top frame or `S` for a sub-frame, followed directly
// by a JSON object.
TEST(BridgeMessages, ARequestCarriesItsArgumentsAsJsonText) {
  auto request = parse_bridge_request(
      R"(T{"id":"k:1","cmd":"set_traffic_light_y","args":{"y":20.5},"bytes":false})");
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->id, "k:1");
  EXPECT_EQ(request->command, "set_traffic_light_y");
  // Compared as parsed JSON, so the spacing of the argument text does not matter.
  EXPECT_EQ(nlohmann::json::parse(request->args_json), nlohmann::json::parse(R"({"y":20.5})"));
  EXPECT_FALSE(request->bytes_payload);
  EXPECT_TRUE(request->top_frame);
  EXPECT_EQ(request->refusal, "");
}

TEST(BridgeMessages, OnlyTheRelaysMarkSaysTopFrame) {
  auto sub = parse_bridge_request(R"(S{"id":"1","cmd":"x"})");
  ASSERT_TRUE(sub.ok());
  EXPECT_FALSE(sub->top_frame);
  // The message has neither `args` nor `bytes`; they default to an empty object and false.
  EXPECT_EQ(sub->args_json, "{}");
  EXPECT_FALSE(sub->bytes_payload);
  // What the page writes into its own text does not count.
  auto claimed = parse_bridge_request(R"(S{"id":"1","cmd":"x","top":true,"bytes":"yes"})");
  ASSERT_TRUE(claimed.ok());
  EXPECT_FALSE(claimed->top_frame);
  EXPECT_FALSE(claimed->bytes_payload);  // only a JSON true counts
}

// Without a string id there is nothing to address an answer to, so parsing itself fails. The
// number 1 does not count as an id, the mark must be present and known (`X` is not), and text
// after the object spoils the message.
TEST(BridgeMessages, RequestsWithoutAnIdAreRefusedUnanswerable) {
  for (const char* text : {"", "T", "{\"id\":\"1\",\"cmd\":\"x\"}", "Tnull", "T[]",
                           R"(T{"cmd":"x"})", R"(T{"id":1,"cmd":"x"})", "T{",
                           R"(T{"id":"1","cmd":"x"} trailing)", R"(X{"id":"1","cmd":"x"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_bridge_request(text).ok());
  }
}

// Parsing succeeds here because the id is known: the caller gets the reason in `refusal` and can
// answer that call. A null, missing or non-string command is treated alike.
TEST(BridgeMessages, ARequestWithAnIdButNoCommandIsAnsweredWithARefusal) {
  for (const char* text :
       {R"(T{"id":"1","cmd":null})", R"(T{"id":"1"})", R"(T{"id":"1","cmd":5})"}) {
    SCOPED_TRACE(text);
    auto request = parse_bridge_request(text);
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request->id, "1");
    EXPECT_EQ(request->refusal, "the bridge request has no command");
  }
}

// A successful answer's text is embedded as JSON and not as a quoted string, so the text `null`
// arrives as a JSON null. An error becomes a plain string under `error`.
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
  // Searched with its quotes, so the name must stand in the relay as a whole string literal and
  // not as part of a longer one.
  EXPECT_NE(relay.find("\"" + std::string(kBridgeHandler) + "\""), std::string::npos);
  EXPECT_NE(relay.find(std::string(kBridgeAnswerEvent)), std::string::npos);
}

}  // namespace
}  // namespace corvane::shell
