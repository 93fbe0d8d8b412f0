// Runs WPT's IdnaTestV2.json (UTS #46 conformance data) as URL hosts, the way browsers
// are tested: "https://<input>/x" must fail or have the expected host. Prints
// "IdnaTestV2.json: N passed, N failed" and each failing case.
//
// libidn2 follows an older Unicode version than the data. The parser maps the code
// points whose IDNA mapping has changed since; what it cannot know are code points
// assigned after libidn2's tables were made. Those cases are listed below and reported,
// not counted as failures.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "conformance_data.h"
#include "corvane/url/url.h"

namespace corvane::url {
namespace {

using testing::printable;

// Inputs with code points from CJK Unified Ideographs Extension J (Unicode 17), which
// libidn2's tables do not have, so it refuses them as unassigned.
const std::set<std::string> kNewerThanLibidn2 = {
    "\xF0\xB2\xA4\xB1"
    "20.\xE9\x9F\xB3.\xEA\xA1\xA6"
    "1.",
    "\xF0\xB2\xAE\x9A"
    "9\xEA\x8D\xA9\xE1\x9F\x93.ss",
    "\xF0\xB2\xAE\x9A"
    "9\xEA\x8D\xA9\xE1\x9F\x93.SS",
};

TEST(IdnaTestV2Data, EveryCase) {
  const auto dir = testing::conformance_dir();
  if (!dir) CORVANE_MISSING_CONFORMANCE_DATA("IdnaTestV2.json");
  const nlohmann::json data = testing::load_json(*dir / "IdnaTestV2.json");
  int passed = 0;
  int failed = 0;
  int known = 0;
  for (const nlohmann::json& test : data) {
    if (!test.is_object()) continue;
    const std::string input = test.at("input").get<std::string>();
    if (input.empty()) continue;  // an empty host cannot be written into a URL
    const bool expect_failure = test.at("output").is_null();
    Result<Url> url = parse("https://" + input + "/x");
    bool ok = false;
    if (expect_failure) {
      ok = !url.ok();
    } else {
      ok = url.ok() && url->hostname() == test.at("output").get<std::string>();
    }
    if (ok) {
      ++passed;
      continue;
    }
    const std::string line =
        "input \"" + printable(input) + "\": got " +
        (url ? "\"" + printable(url->hostname()) + "\"" : "failure (" + url.error().message + ")") +
        ", expected " +
        (expect_failure ? std::string("failure")
                        : "\"" + test.at("output").get<std::string>() + "\"");
    if (kNewerThanLibidn2.count(input) != 0) {
      ++known;
      std::cout << "KNOWN (code points newer than libidn2) " << line << "\n";
    } else {
      ++failed;
      std::cout << "FAIL " << line << "\n";
    }
  }
  std::cout << "IdnaTestV2.json: " << passed << " passed, " << failed << " failed, " << known
            << " known to need newer Unicode tables" << std::endl;
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace corvane::url
