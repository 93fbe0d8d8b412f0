/*
 * Checks the page scripts at two levels: as exact texts, and, for the drag script, by what it does
 * when run. Each drag test gets a fresh JavaScript context in which the fake DOM is loaded first
 * and the script installed over it. A test then sends presses through the fake's recorded
 * listeners and reads back the cancelled flag and the bridge calls. Results come back as strings,
 * so numbers and booleans are compared as text such as "1" and "true".
 */
#include "corvane/main/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "js_context.h"

namespace corvane::main {
namespace {

TEST(PageScripts, DocumentStartAndLoadFinishedTextsAreExact) {
  EXPECT_EQ(kDocumentStartScript,
            "window.__CORVANE_DESKTOP__ = true; window.__CORVANE_DESKTOP_AUTH_SESSION__ = true;");
  EXPECT_EQ(load_finished_script(),
            "window.__CORVANE_DESKTOP__ = true; window.__CORVANE_DESKTOP_AUTH_SESSION__ = true; "
            "document.documentElement.classList.add('mac-app')");
  EXPECT_EQ(kReloadScript, "window.location.reload()");
}

// The drag script runs in JavaScriptCore against a small stand-in for the DOM: elements
// with parents, attributes and closest(), a document that records its listeners, and an
// optional bridge object that records its calls.
constexpr const char* kFakeDom = R"JS(
var window = globalThis;
var listeners = [];
var selectors = [];
var calls = [];
var document = {
  addEventListener: function (type, listener, options) {
    listeners.push({ type: type, listener: listener, argc: arguments.length });
  }
};
function El(tag, attrs, parent) {
  this.tag = tag; this.attrs = attrs || {}; this.parentElement = parent || null;
}
El.prototype.hasAttribute = function (name) {
  return Object.prototype.hasOwnProperty.call(this.attrs, name);
};
El.prototype.closest = function (selector) {
  selectors.push(selector);
  var tags = ['button', 'a', 'input', 'select', 'textarea'];
  for (var e = this; e; e = e.parentElement) {
    if (e instanceof El && (tags.indexOf(e.tag) >= 0 || e.attrs.role === 'button')) return e;
  }
  return null;
};
function press(target, button) {
  var event = { button: button, target: target, prevented: false,
                preventDefault: function () { this.prevented = true; } };
  listeners.forEach(function (l) { if (l.type === 'mousedown') l.listener(event); });
  return event.prevented;
}
function withBridge() {
  window.__CORVANE_BRIDGE__ = { invoke: function (cmd, args) {
    calls.push(cmd + ' ' + JSON.stringify(args)); return new Promise(function () {}); } };
}
var region = new El('header', { 'data-drag-region': '' });
var middle = new El('div', {}, region);
var plain = new El('span', {}, middle);
var button = new El('button', {}, region);
var inButton = new El('span', {}, button);
var link = new El('a', {}, region);
var roleButton = new El('div', { role: 'button' }, region);
var field = new El('input', {}, region);
var outside = new El('div', {});
var textNode = { parentElement: plain };
)JS";

class DragScript : public ::testing::Test {
 protected:
  // The order matters: the script registers its listener on the fake document, so that document
  // must exist first. Each test therefore starts with the script already run once and no bridge.
  DragScript() {
    js_.run(kFakeDom);
    js_.run(drag_script());
  }

  std::string run(const std::string& code) { return js_.run(code); }

  corvane::testing::JsContext js_;
};

TEST_F(DragScript, InstallsOneBubblingListenerPerDocument) {
  // This is the second run in the same context, after the one in the constructor. The listener
  // count staying at 1 shows that a repeated injection adds no second handler, which would start
  // two drags for one press.
  run(drag_script());
  EXPECT_EQ(run("listeners.length"), "1");
  EXPECT_EQ(run("listeners[0].type"), "mousedown");
  EXPECT_EQ(run("listeners[0].argc"), "2");  // no options argument
  EXPECT_EQ(run("window.__corvaneDragInit"), "true");
}

TEST_F(DragScript, APrimaryPressInARegionCancelsAndAsksTheBridgeToDrag) {
  run("withBridge()");
  EXPECT_EQ(run("press(plain, 0)"), "true");  // the grandparent carries the attribute
  EXPECT_EQ(run("calls.join('|')"), "plugin:window|start_dragging {\"label\":\"main\"}");
  EXPECT_EQ(run("press(region, 0)"), "true");
  EXPECT_EQ(run("calls.length"), "2");
}

TEST_F(DragScript, OtherButtonsInteractiveElementsAndOutsidePressesDoNothing) {
  // With the bridge present, a count of zero calls comes from the script's own choice and not from
  // a missing bridge. The button, link and field all sit inside the drag region, so the
  // interactive element must win over its ancestor.
  run("withBridge()");
  for (const char* press : {"press(plain, 1)", "press(plain, 2)", "press(button, 0)",
                            "press(inButton, 0)", "press(link, 0)", "press(roleButton, 0)",
                            "press(field, 0)", "press(outside, 0)", "press(null, 0)"}) {
    EXPECT_EQ(run(press), "false") << press;
  }
  EXPECT_EQ(run("calls.length"), "0");
}

TEST_F(DragScript, UsesTheExactInteractiveSelectorList) {
  run("press(plain, 0)");
  // The fake closest() records the selector but matches against its own fixed tag list, so the
  // other tests would pass with a wrong selector. This comparison is what pins the real text.
  EXPECT_EQ(run("selectors[0]"), "button, a, [role=\"button\"], input, select, textarea");
}

TEST_F(DragScript, WithoutTheBridgeThePressIsStillCancelled) {
  EXPECT_EQ(run("press(plain, 0)"), "true");
  EXPECT_EQ(run("calls.length"), "0");
}

TEST_F(DragScript, TargetsWithoutElementMethodsAreWalkedUpFrom) {
  run("withBridge()");
  // The text node has neither hasAttribute nor closest, just a parentElement. The walk must step
  // to plain, then middle, then region, without calling either method on the node itself.
  EXPECT_EQ(run("press(textNode, 0)"), "true");
  EXPECT_EQ(run("calls.length"), "1");
}

}  // namespace
}  // namespace corvane::main
