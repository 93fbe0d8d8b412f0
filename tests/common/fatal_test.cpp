/*
 * Each EXPECT_EXIT runs fatal_error in a process of its own, because the call ends the process it
 * is made in.
 */
#include "corvane/fatal.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(FatalError, OneLineOnStandardErrorThenTheStatus) {
  // Both line breaks become spaces, hence the space before the final newline.
  EXPECT_EXIT(fatal_error("first\nsecond\r"), ::testing::ExitedWithCode(kFatalExitStatus),
              "^first second \n$");
  EXPECT_EXIT(fatal_error("context failed", 101), ::testing::ExitedWithCode(101),
              "^context failed\n$");
}

}  // namespace
}  // namespace corvane
