// Runs WPT's toascii.json: domain to ASCII directly, and the same input as the host of
// an https URL. Prints "toascii.json: N passed, N failed" and each failing case.
#include <gtest/gtest.h>

#include <iostream>

#include "conformance_data.h"
#include "corvane/url/url.h"

namespace corvane::url {
namespace {

using testing::printable;

std::string run_case(const nlohmann::json& test) {
  const std::string input = test.at("input").get<std::string>();
  const std::optional<std::string> expected =
      test.at("output").is_null()
          ? std::nullopt
          : std::optional<std::string>(test.at("output").get<std::string>());
  std::string diff;
  // As a URL host: this is how the program meets domains.
  Result<Url> url = parse("https://" + input + "/x");
  if (expected) {
    if (!url) {
      diff += " URL failed (" + url.error().message + ");";
    } else if (url->hostname() != *expected || url->pathname() != "/x") {
      diff += " URL host \"" + printable(url->hostname()) + "\";";
    }
  } else if (url) {
    diff += " URL parsed, host \"" + printable(url->hostname()) + "\";";
  }
  // The algorithm itself.
  Result<std::string> ascii = domain_to_ascii(input);
  if (expected && (!ascii || *ascii != *expected)) {
    diff += " domain_to_ascii gave " +
            (ascii ? "\"" + printable(*ascii) + "\"" : ascii.error().message) + ";";
  }
  if (!expected && ascii) diff += " domain_to_ascii gave \"" + printable(*ascii) + "\";";
  if (!diff.empty()) diff += " expected " + (expected ? "\"" + *expected + "\"" : "failure");
  return diff;
}

TEST(ToAsciiData, EveryCase) {
  const auto dir = testing::conformance_dir();
  if (!dir) CORVANE_MISSING_CONFORMANCE_DATA("toascii.json");
  const nlohmann::json data = testing::load_json(*dir / "toascii.json");
  int passed = 0;
  int failed = 0;
  for (const nlohmann::json& test : data) {
    if (!test.is_object()) continue;
    const std::string diff = run_case(test);
    if (diff.empty()) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL input \"" << printable(test.at("input").get<std::string>())
                << "\":" << diff << "\n";
    }
  }
  std::cout << "toascii.json: " << passed << " passed, " << failed << " failed" << std::endl;
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace corvane::url
