// The bridge's page-side object in JavaScriptCore, with a fake of the web-process module's
// `post` whose answers each test gives itself, in the program's own message format
// (parse_bridge_request, bridge_answer).
#include <gtest/gtest.h>

#include <string>

#include "corvane/shell/bridge.h"
#include "corvane/shell/bridge_scripts.h"
#include "js_context.h"

namespace corvane::shell {
namespace {

using corvane::testing::js_string;

// A call's text and its `done` share one index in `posted` and `callbacks`, which is how a test
// picks the call to answer. `settled` also notes `typeof error`, so a rejection with an Error
// object reads "error object" and fails the comparisons.
constexpr const char* kFakes = R"JS(
var window = globalThis;
// The module's post: each request waits until the test answers it.
var posted = [];
var callbacks = [];
function post(text, done) { posted.push(text); callbacks.push(done); }
// How each call settled, in the order they settled.
var settled = [];
function call(name, cmd, args) {
  window.__CORVANE_BRIDGE__.invoke(cmd, args).then(
      function (value) { settled.push(name + ' ok ' + JSON.stringify(value)); },
      function (error) { settled.push(name + ' error ' + typeof error + ' ' + error); });
}
)JS";

class BridgePageSide : public ::testing::Test {
 protected:
  // install() passes `post` by name, so the fakes have to be defined first.
  BridgePageSide() { js_.run(kFakes); }

  // The object as the module installs it in the top frame.
  void install() {
    // Parentheses turn the function's source into an expression that can be called on the spot.
    // The newline before the closing one keeps a line comment at the end of the source from
    // swallowing it.
    run("(" + std::string(bridge_page_function()) + "\n)(" + bridge_page_names() + ", post)");
  }

  std::string run(const std::string& code) { return js_.run(code); }

  BridgeRequest posted(int index) {
    // The program's own parser reads the text, so page and program are checked against each other
    // and not against a copy of the format.
    return parse_bridge_request(run("posted[" + std::to_string(index) + "]"));
  }

  // The answer to one posted call: a JSON value text, or the rejection.
  void answer(int index, const Result<std::string>& answer) {
    // A value and an error both go through bridge_answer, so the page's callback gets text in the
    // program's format; js_string makes it a literal for the script.
    CommandAnswer value =
        answer ? CommandAnswer(nlohmann::json::parse(*answer)) : CommandAnswer(answer.error());
    run("callbacks[" + std::to_string(index) + "](" + js_string(bridge_answer(std::move(value))) +
        ")");
  }

  corvane::testing::JsContext js_;
};

TEST_F(BridgePageSide, ACallCarriesItsCommandAndArguments) {
  install();
  run("call('a', 'set_traffic_light_y', { y: 20.5 })");
  run("call('b', 'get_device_battery')");
  const BridgeRequest with_args = posted(0);
  EXPECT_EQ(with_args.refusal, "");
  EXPECT_EQ(with_args.command, "set_traffic_light_y");
  EXPECT_EQ(with_args.args.dump(), R"({"y":20.5})");
  EXPECT_FALSE(with_args.bytes_payload);
  EXPECT_EQ(posted(1).args.dump(), "{}");  // no arguments: an empty object
}

TEST_F(BridgePageSide, ByteArraysAreFlaggedAndTheirContentIsNotSent) {
  install();
  struct Case {
    const char* args;
    bool bytes;
    const char* args_json;
  };
  // Binary arguments arrive as `{}` with the flag set, while a plain array of the same numbers is
  // ordinary JSON and keeps its content. An explicit null stays null, unlike a missing argument,
  // which becomes `{}`.
  const Case cases[] = {
      {"new Uint8Array([1, 2, 3])", true, "{}"},
      {"new Uint8Array([1, 2]).buffer", true, "{}"},
      {"new Float64Array(2)", true, "{}"},
      {"new DataView(new ArrayBuffer(4))", true, "{}"},
      {"{ data: [1, 2, 3] }", false, R"({"data":[1,2,3]})"},
      {"[1, 2, 3]", false, "[1,2,3]"},
      {"null", false, "null"},
  };
  // All cases share one context and each posts one call, so the index moves on with them.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    run(std::string("call('x', 'get_device_battery', ") + c.args + ")");
    const BridgeRequest request = posted(index++);
    EXPECT_EQ(request.bytes_payload, c.bytes);
    EXPECT_EQ(request.args.dump(), c.args_json);
  }
}

TEST_F(BridgePageSide, AnswersReachTheirOwnCallInAnyOrder) {
  install();
  run("call('a', 'get_device_battery')");
  run("call('b', 'get_device_battery')");
  run("call('c', 'get_device_battery')");
  answer(2, std::string(R"({"n":3})"));
  answer(0, std::string("1"));
  // Read in a script of its own, because promise handlers run only after the script that settles
  // the promise. Call b is still pending here and must be absent.
  EXPECT_EQ(run("settled.join('|')"), R"(c ok {"n":3}|a ok 1)");
  answer(1, std::string("null"));
  EXPECT_EQ(run("settled.join('|')"), R"(c ok {"n":3}|a ok 1|b ok null)");
}

TEST_F(BridgePageSide, EveryCallThatGetsNoValueRejectsWithAText) {
  install();
  for (int i = 0; i < 4; ++i) run("call('c" + std::to_string(i) + "', 'get_device_battery')");
  answer(0, make_error("Command get_device_battery not allowed by ACL"));
  // The module could not deliver the request or its answer.
  run("callbacks[1](null, 'the view is gone')");
  run("callbacks[2]('not json')");
  // Valid JSON that is not an answer the page accepts ends like text that is not JSON.
  run("callbacks[3](" + js_string(R"({"value":1})") + ")");
  EXPECT_EQ(run("settled.join('|')"),
            "c0 error string Command get_device_battery not allowed by ACL|"
            "c1 error string the view is gone|"
            "c2 error string the program did not answer|"
            "c3 error string the program did not answer");
  // Arguments that JSON cannot hold are refused on the page; nothing is posted.
  run("call('cyclic', 'get_device_battery', (function () { var o = {}; o.o = o; return o; })())");
  EXPECT_EQ(run("posted.length"), "4");
  // Only the start is compared; the rest of the refusal's wording is left open.
  EXPECT_EQ(run("settled[4].indexOf('cyclic error string ')"), "0");
}

TEST_F(BridgePageSide, ThePageObjectCannotBeReplacedAndHoldsOnlyItsCall) {
  install();
  run("var first = window.__CORVANE_BRIDGE__");
  install();  // a second run keeps the first object
  // Assigning to a read-only property throws in strict code and is ignored elsewhere; the catch
  // lets either pass, and the checks below look at the result.
  run("try { window.__CORVANE_BRIDGE__ = {}; } catch (e) {}");
  run("try { window.__CORVANE_BRIDGE__.invoke = null; } catch (e) {}");
  EXPECT_EQ(run("window.__CORVANE_BRIDGE__ === first"), "true");
  EXPECT_EQ(run("Object.getOwnPropertyNames(window.__CORVANE_BRIDGE__).join()"), "invoke");
  // Object.keys lists enumerable properties only, so -1 means that a page walking over `window`
  // does not come across the object.
  EXPECT_EQ(run("Object.keys(window).indexOf('__CORVANE_BRIDGE__')"), "-1");
}

}  // namespace
}  // namespace corvane::shell
