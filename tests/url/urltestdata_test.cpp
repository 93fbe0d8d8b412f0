// Runs every case of WPT's urltestdata.json through the parser and compares the URL API
// getters. Prints "urltestdata.json: N passed, N failed" and each failing case.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "conformance_data.h"
#include "corvane/url/url.h"
#include "parser/fast_path.h"

namespace corvane::url {
namespace {

using testing::printable;

// Returns what differs ("" when the case passes).
std::string run_case(const nlohmann::json& test) {
  const std::string input = test.at("input").get<std::string>();
  // Where the key is absent, the case counts as one that must parse.
  const bool expect_failure = test.value("failure", false);
  std::optional<Url> base;
  // A base that is not a string, such as null, leaves `base` empty, so the input has to parse on
  // its own. A base that does not parse fails the case even when failure is expected, because the
  // input itself was never tried.
  if (test.at("base").is_string()) {
    Result<Url> parsed_base = parse(test.at("base").get<std::string>());
    if (!parsed_base) return "the base did not parse: " + parsed_base.error().message;
    base = *parsed_base;
  }
  Result<Url> url = parse(input, base ? &*base : nullptr);
  if (expect_failure) {
    if (url) return "expected failure, got " + printable(url->href());
    return {};
  }
  if (!url) return "unexpected failure: " + url.error().message;

  std::string diff;
  // Differences are appended to `diff` rather than returned at once, so one failing case shows
  // each getter that is wrong. A getter the case does not list is skipped, and the others are
  // still compared.
  auto check = [&](const char* name, const std::string& actual) {
    if (!test.contains(name)) return;
    const std::string expected = test.at(name).get<std::string>();
    if (actual != expected) {
      diff += std::string(" ") + name + ": got \"" + printable(actual) + "\" expected \"" +
              printable(expected) + "\";";
    }
  };
  check("href", url->href());
  check("protocol", url->protocol());
  check("username", url->username());
  check("password", url->password());
  check("host", url->host());
  check("hostname", url->hostname());
  check("port", url->port());
  check("pathname", url->pathname());
  check("search", url->search());
  check("hash", url->hash());
  check("origin", url->origin());
  // The parser's shortcut and its state machine agree.
  const std::optional<UrlRecord> base_record =
      base ? std::optional<UrlRecord>(base->record()) : std::nullopt;
  // Same input and same base, but compared as whole records: a difference between the two routes
  // counts even if the getters above all match.
  Result<UrlRecord> slow =
      detail::basic_parse_without_shortcut(input, base_record ? &*base_record : nullptr);
  if (!slow || !(*slow == url->record())) diff += " the state machine alone disagrees;";
  // A serialized URL parses back to itself.
  Result<Url> again = parse(url->href());
  // No base is passed here, so the serialized form has to be absolute and stable by itself.
  if (!again || again->href() != url->href()) diff += " href does not parse back to itself;";
  return diff;
}

TEST(UrlTestData, EveryCase) {
  const auto dir = testing::conformance_dir();
  if (!dir) CORVANE_MISSING_CONFORMANCE_DATA("urltestdata.json");
  const nlohmann::json data = testing::load_json(*dir / "urltestdata.json");
  int passed = 0;
  int failed = 0;
  for (const nlohmann::json& test : data) {
    if (!test.is_object()) continue;  // comments
    const std::string diff = run_case(test);
    // The empty string is the only sign of a pass, so each failing path in run_case has to return
    // some text.
    if (diff.empty()) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL input \"" << printable(test.at("input").get<std::string>()) << "\""
                << (test.at("base").is_string()
                        ? " base \"" + printable(test.at("base").get<std::string>()) + "\""
                        : std::string())
                << ":" << diff << "\n";
    }
  }
  std::cout << "urltestdata.json: " << passed << " passed, " << failed << " failed" << std::endl;
  // One expectation after the loop lets the whole data set run and print its failures before the
  // test fails.
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace corvane::url
