// The configuration generated from tests/config/broken/ (version "7.0.x"): it builds, and
// its context construction fails, which is what makes the program exit with status 101.
#include <gtest/gtest.h>

#include "corvane/config/app_config.h"

namespace corvane::config {
namespace {

TEST(BrokenConfig, ContextConstructionFailsOnTheVersion) {
  EXPECT_EQ(generated_app_config().version_text, "7.0.x");
  auto context = build_app_context();
  ASSERT_FALSE(context.ok());
  EXPECT_NE(context.error().message.find("7.0.x"), std::string::npos) << context.error().message;
}

}  // namespace
}  // namespace corvane::config
