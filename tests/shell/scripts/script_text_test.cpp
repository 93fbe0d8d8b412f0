// The two run-time forms of the page scripts, run in JavaScriptCore.
#include "corvane/shell/script_text.h"

#include <gtest/gtest.h>

#include "js_context.h"

namespace corvane::testing {
namespace {

TEST(AppliedScript, CallsTheFunctionWithTheJsonArgument) {
  JsContext js;
  const std::string script = shell::applied_script(
      "(function (names) { return names.a + names.b; })", R"({"a":"x\"","b":"y"})");
  EXPECT_EQ(js.run(script), "x\"y");
  // A line comment at the end of the file does not swallow the call.
  EXPECT_EQ(js.run(shell::applied_script("(function (n) { return n; }) // the end", "7")), "7");
}

TEST(FilledScript, FillsEachSlotFromTheLeftAndLeavesTheValuesAlone) {
  EXPECT_EQ(shell::filled_script("f({}, { detail: {} });", {R"("a")", R"({"b":"{}"})"}),
            R"(f("a", { detail: {"b":"{}"} });)");
  EXPECT_EQ(shell::filled_script("no slots", {}), "no slots");
}

}  // namespace
}  // namespace corvane::testing
