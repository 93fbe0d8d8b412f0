// The bridge's two page scripts in JavaScriptCore, against a small event-dispatching
// document and a fake native message handler whose replies each test gives itself, in
// the program's own message format (parse_bridge_request, bridge_answer).
#include <gtest/gtest.h>

#include <string>

#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"
#include "js_context.h"

namespace corvane::shell {
namespace {

using corvane::testing::js_string;

// Dispatch is synchronous and walks a copy of the listener list, so a listener added during an
// event does not see that event. `window.top` equals `window`, which makes the document a top
// frame by default. A message and its reply functions are pushed in the same call, so `replies[i]`
// always belongs to `posted[i]`.
constexpr const char* kFakes = R"JS(
var window = globalThis;
window.top = window;
var listeners = {};
var document = {
  addEventListener: function (type, listener) {
    (listeners[type] = listeners[type] || []).push(listener);
  },
  dispatchEvent: function (event) {
    (listeners[event.type] || []).slice().forEach(function (l) { l(event); });
    return true;
  }
};
function CustomEvent(type, init) { this.type = type; this.detail = init && init.detail; }
// The native side: each posted message waits until the test replies to it or fails it.
var posted = [];
var replies = [];
function installHandler(name) {
  window.webkit = { messageHandlers: {} };
  window.webkit.messageHandlers[name] = { postMessage: function (message) {
    posted.push(message);
    return new Promise(function (resolve, reject) {
      replies.push({ resolve: resolve, reject: reject });
    });
  } };
}
// How each call settled, in the order they settled.
var settled = [];
function call(name, cmd, args) {
  window.__CORVANE_BRIDGE__.invoke(cmd, args).then(
      function (value) { settled.push(name + ' ok ' + JSON.stringify(value)); },
      function (error) { settled.push(name + ' error ' + typeof error + ' ' + error); });
}
)JS";

// Each test gets a fresh context with the fakes and the handler in place but neither script
// loaded, so it can still change the surroundings before calling `load`.
class BridgePageSide : public ::testing::Test {
 protected:
  BridgePageSide() {
    js_.run(kFakes);
    js_.run("installHandler(" + js_string(kBridgeHandler) + ")");
  }

  // The two scripts as a document of the top frame (or of a sub-frame) gets them.
  void load(bool top_frame = true) {
    // Any object other than `window` makes this document a sub-frame. It is set before the scripts
    // run, so they find it from the start.
    if (!top_frame) js_.run("window.top = { frames: [] }");
    js_.run(bridge_relay_script());
    js_.run(bridge_page_script());
  }

  // Gives the result as text, which is why numbers and booleans are compared as "3" or "true". The
  // tests also count on promise callbacks having run by the time the next call reads `settled`.
  std::string run(const std::string& code) { return js_.run(code); }

  // A fatal assertion cannot be used in a function that returns a value, so a message that fails
  // to parse is reported and an empty request returned.
  BridgeRequest posted(int index) {
    const std::string text = run("posted[" + std::to_string(index) + "]");
    auto request = parse_bridge_request(text);
    EXPECT_TRUE(request.ok()) << text;
    return request.ok() ? *request : BridgeRequest{};
  }

  // Takes the id from the posted message itself, so the answer always names the call at that
  // index. A promise settles once, so a second reply to the same index has no effect.
  void reply(int index, const Result<std::string>& answer) {
    run("replies[" + std::to_string(index) + "].resolve(" +
        js_string(bridge_answer(posted(index).id, answer)) + ")");
  }

  // An answer event as any script of the page could dispatch it.
  void forge_answer(const std::string& detail_expression) {
    // Goes straight to the document, past the handler and the relay. The detail is inserted as
    // JavaScript source, so text must be quoted with `js_string`, while a bare `undefined` stays a
    // value.
    run("document.dispatchEvent(new CustomEvent(" + js_string(kBridgeAnswerEvent) +
        ", { detail: " + detail_expression + " }))");
  }

  corvane::testing::JsContext js_;
};

TEST_F(BridgePageSide, CallIdsAreUniqueAndIncreasingWithinADocument) {
  load();
  for (int i = 0; i < 3; ++i) run("call('c', 'get_device_battery')");
  ASSERT_EQ(run("posted.length"), "3");
  const std::string first = posted(0).id;
  // Splits at the last colon, so the prefix may hold others. With a first id of `k:1` the prefix
  // is `k:` and the three ids must be `k:1`, `k:2` and `k:3`; a size above 1 means that something
  // stands before the colon.
  const std::size_t colon = first.rfind(':');
  ASSERT_NE(colon, std::string::npos) << first;
  const std::string prefix = first.substr(0, colon + 1);
  EXPECT_GT(prefix.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(posted(i).id, prefix + std::to_string(i + 1));
  }
}

TEST_F(BridgePageSide, ACallCarriesItsCommandAndArguments) {
  load();
  run("call('a', 'set_traffic_light_y', { y: 20.5 })");
  run("call('b', 'get_device_battery')");
  const BridgeRequest with_args = posted(0);
  EXPECT_EQ(with_args.command, "set_traffic_light_y");
  EXPECT_EQ(with_args.args_json, R"({"y":20.5})");
  EXPECT_FALSE(with_args.bytes_payload);
  EXPECT_TRUE(with_args.top_frame);
  EXPECT_EQ(posted(1).args_json, "{}");  // no arguments: an empty object
}

TEST_F(BridgePageSide, ASubFrameGetsNoObjectAndItsRequestsAreMarkedAsSuch) {
  load(/*top_frame=*/false);
  EXPECT_EQ(run("typeof window.__CORVANE_BRIDGE__"), "undefined");
  // A request that a script of the sub-frame sends itself.
  run("document.dispatchEvent(new CustomEvent(" + js_string(kBridgeRequestEvent) +
      ", { detail: JSON.stringify({ id: 'f:1', cmd: 'get_device_battery' }) }))");
  // The relay works in a sub-frame too and forwards the request; the mark it adds is what tells
  // the program where the request came from.
  const BridgeRequest request = posted(0);
  EXPECT_EQ(request.id, "f:1");
  EXPECT_FALSE(request.top_frame);
}

// Binary arguments of any of these kinds raise the flag and travel as `{}`. Ordinary arrays, alone
// or inside an object, go as JSON, and an explicit null stays `null`, unlike omitted arguments,
// which become `{}`.
TEST_F(BridgePageSide, ByteArraysAreFlaggedAndTheirContentIsNotSent) {
  load();
  struct Case {
    const char* args;
    bool bytes;
    const char* args_json;
  };
  const Case cases[] = {
      {"new Uint8Array([1, 2, 3])", true, "{}"},
      {"new Uint8Array([1, 2]).buffer", true, "{}"},
      {"new Float64Array(2)", true, "{}"},
      {"new DataView(new ArrayBuffer(4))", true, "{}"},
      {"{ data: [1, 2, 3] }", false, R"({"data":[1,2,3]})"},
      {"[1, 2, 3]", false, "[1,2,3]"},
      {"null", false, "null"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    run(std::string("call('x', 'get_device_battery', ") + c.args + ")");
    // Each case posts exactly one message, so the counter keeps cases and messages in step.
    const BridgeRequest request = posted(index++);
    EXPECT_EQ(request.bytes_payload, c.bytes);
    EXPECT_EQ(request.args_json, c.args_json);
  }
}

TEST_F(BridgePageSide, AnswersReachTheirOwnCallInAnyOrder) {
  load();
  run("call('a', 'get_device_battery')");
  run("call('b', 'get_device_battery')");
  run("call('c', 'get_device_battery')");
  reply(2, std::string(R"({"n":3})"));
  reply(0, std::string("1"));
  // `settled` is in order of settling, so c before a shows that answers are matched by id and not
  // by the order of the calls.
  EXPECT_EQ(run("settled.join('|')"), R"(c ok {"n":3}|a ok 1)");
  reply(1, std::string("null"));
  EXPECT_EQ(run("settled.join('|')"), R"(c ok {"n":3}|a ok 1|b ok null)");
}

// The first detail names an id that was never given out: for `k:1` it is `k:19`. The others are
// not JSON, lack an id, have a number as id, or are no object at all. None may settle the open
// call or stop its real answer from arriving later.
TEST_F(BridgePageSide, UnknownRepeatedAndMalformedAnswersAreIgnored) {
  load();
  run("call('a', 'get_device_battery')");
  const std::string id = posted(0).id;
  for (const std::string& detail :
       {js_string(bridge_answer(id + "9", std::string("1"))), js_string("not json"),
        js_string(R"({"ok":true,"value":1})"), js_string(R"({"id":1,"ok":true})"),
        std::string("undefined"), js_string("null")}) {
    SCOPED_TRACE(detail);
    forge_answer(detail);
  }
  EXPECT_EQ(run("settled.length"), "0");
  reply(0, std::string("2"));
  forge_answer(js_string(bridge_answer(id, std::string("3"))));  // the call is settled
  EXPECT_EQ(run("settled.join('|')"), "a ok 2");
}

TEST_F(BridgePageSide, ARejectedCallRejectsWithTheErrorText) {
  load();
  run("call('refused', 'plugin:dialog|open')");
  run("call('failed', 'get_device_battery')");
  reply(0, make_error("Command plugin:dialog|open not allowed by ACL"));
  // The native side fails the message itself: the relay answers with the error's text.
  run("replies[1].reject(new Error('the handler is gone'))");
  // The word `string` is the type of the rejection value: the page gets the bare text, not an
  // Error object, even when the handler's promise failed with one.
  EXPECT_EQ(run("settled[0]"),
            "refused error string Command plugin:dialog|open not allowed by ACL");
  EXPECT_EQ(run("settled[1]"), "failed error string the handler is gone");
  // Arguments that JSON cannot hold are refused on the page; nothing is posted.
  run("call('cyclic', 'get_device_battery', (function () { var o = {}; o.o = o; return o; })())");
  EXPECT_EQ(run("posted.length"), "2");
  // Only the start is compared, because the rest is the JavaScript engine's own wording for a
  // cyclic object.
  EXPECT_EQ(run("settled[2].indexOf('cyclic error string ')"), "0");
}

TEST_F(BridgePageSide, ThePageObjectCannotBeReplaced) {
  load();
  run("var first = window.__CORVANE_BRIDGE__");
  run(bridge_page_script());  // a second run keeps the first object
  // Assigning to a read-only property throws in strict code and is ignored otherwise. The catch
  // accepts both, and the checks below look only at what is left.
  run("try { window.__CORVANE_BRIDGE__ = {}; } catch (e) {}");
  run("try { window.__CORVANE_BRIDGE__.invoke = null; } catch (e) {}");
  EXPECT_EQ(run("window.__CORVANE_BRIDGE__ === first"), "true");
  EXPECT_EQ(run("typeof window.__CORVANE_BRIDGE__.invoke"), "function");
  // -1 means that the property is not enumerable, so a script listing the window's keys does not
  // come across it.
  EXPECT_EQ(run("Object.keys(window).indexOf('__CORVANE_BRIDGE__')"), "-1");
}

TEST_F(BridgePageSide, WithoutTheHandlerNothingIsRelayed) {
  // Undoes the constructor's handler before the scripts load. The call then stays pending: it is
  // neither posted nor rejected.
  run("window.webkit = undefined");
  load();
  run("call('a', 'get_device_battery')");
  EXPECT_EQ(run("posted.length"), "0");
  EXPECT_EQ(run("settled.length"), "0");
}

}  // namespace
}  // namespace corvane::shell
