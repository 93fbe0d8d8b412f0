// Every script compiled into the program parses: a syntax error in any of them fails here,
// not in a page where evaluation errors are dropped.
#include "embedded_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "js_context.h"

namespace corvane::testing {
namespace {

TEST(EmbeddedScripts, EachParsesAsAScript) {
  for (const EmbeddedScript& script : kEmbeddedScripts) {
    EXPECT_EQ(syntax_error(script.text), "") << script.file;
    EXPECT_FALSE(script.text.empty()) << script.file;
  }
}

TEST(EmbeddedScripts, TheCheckCatchesASyntaxError) {
  EXPECT_EQ(syntax_error("(function (names) { return; })"), "");
  EXPECT_NE(syntax_error("(function (names) { return; }"), "");
  EXPECT_NE(syntax_error("window.x = ;"), "");
}

}  // namespace
}  // namespace corvane::testing
