// What the program origin answers, with the program's own embedded page and policy.
#include "corvane/program_origin/serve.h"

#include <gtest/gtest.h>

#include "corvane/config/app_config.h"

namespace corvane::program_origin {
namespace {

// The static local is built on the first call and lives until the program ends, so the returned
// reference stays valid and the tests that use it share one configuration.
const config::AppConfig& program_config() {
  static const config::AppContext context = [] {
    auto built = config::build_app_context();
    EXPECT_TRUE(built.ok());
    return std::move(*built);
  }();
  return context.config;
}

// Names are compared exactly, case included. A missing header gives an empty string, in which a
// later search for a directive finds nothing and so fails.
std::string header(const Response& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

TEST(ProgramOrigin, ServesTheEmbeddedPageWithThePolicyHeaderForEveryPath) {
  const config::AppConfig& config = program_config();
  ASSERT_FALSE(config.assets.empty());
  // The assertion above has to come first, because front() on an empty list is undefined; at(0)
  // throws if the asset has no script hash.
  const std::string& script_hash = config.assets.front().script_hashes.at(0);
  // The last path is "/index" with its i percent-encoded (0x69), so encoded paths get the same
  // page too.
  for (const char* path : {"/", "", "/index", "/index.html", "/anything/else", "/%69ndex"}) {
    SCOPED_TRACE(path);
    auto response = serve(config, path);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->media_type, "text/html");
    EXPECT_NE(response->body.find("<title>Corvane</title>"), std::string::npos);
    // The page goes on to the service at once.
    EXPECT_NE(response->body.find("window.location"), std::string::npos);
    // The count is exact: adding a second header to the answer fails here.
    ASSERT_EQ(response->headers.size(), 1u);
    const std::string policy = header(*response, "Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self' " + script_hash), std::string::npos) << policy;
    for (const char* directive : {"default-src", "style-src", "connect-src", "img-src"}) {
      EXPECT_NE(policy.find(directive), std::string::npos) << directive;
    }
  }
}

TEST(ProgramOrigin, AConfigurationWithoutAssetsFindsNothing) {
  // With no asset to serve, the root path must give an error and not an empty page.
  config::AppConfig empty;
  auto response = serve(empty, "/");
  ASSERT_FALSE(response.ok());
}

}  // namespace
}  // namespace corvane::program_origin
