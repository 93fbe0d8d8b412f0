// The configuration generated from config/ with the version "7.0.x" (see CMakeLists.txt):
// it builds, and its context construction fails, which is what makes the program exit
// with status 101.
#include <gtest/gtest.h>

#include "corvane/config/app_config.h"

namespace corvane::config {
namespace {

TEST(BrokenConfig, ContextConstructionFailsOnTheVersion) {
  auto config = read_app_config(embedded_files());
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->version_text, "7.0.x");
  auto context = build_app_context();
  ASSERT_FALSE(context.ok());
  EXPECT_NE(context.error().message.find("7.0.x"), std::string::npos) << context.error().message;
}

}  // namespace
}  // namespace corvane::config
