// Runs WPT's setters_tests.json against the URL API setters of UrlRecord. Prints
// "setters_tests.json: N passed, N failed" and each failing case.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

#include "conformance_data.h"
#include "corvane/url/url.h"

namespace corvane::url {
namespace {

using testing::printable;

std::string getter(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username();
  if (name == "password") return url.password();
  if (name == "host") return url.host();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  if (name == "origin") return url.origin();
  return "<no getter " + name + ">";
}

void apply(UrlRecord& record, const std::string& setter, const std::string& value) {
  if (setter == "href") {
    static_cast<void>(record.set_href(value));  // the API would throw; the record stays
  } else if (setter == "protocol") {
    record.set_protocol(value);
  } else if (setter == "username") {
    record.set_username(value);
  } else if (setter == "password") {
    record.set_password(value);
  } else if (setter == "host") {
    record.set_host(value);
  } else if (setter == "hostname") {
    record.set_hostname(value);
  } else if (setter == "port") {
    record.set_port(value);
  } else if (setter == "pathname") {
    record.set_pathname(value);
  } else if (setter == "search") {
    record.set_search(value);
  } else if (setter == "hash") {
    record.set_hash(value);
  }
}

TEST(SettersData, EveryCase) {
  const auto dir = testing::conformance_dir();
  if (!dir) CORVANE_MISSING_CONFORMANCE_DATA("setters_tests.json");
  const nlohmann::json data = testing::load_json(*dir / "setters_tests.json");
  int passed = 0;
  int failed = 0;
  for (const auto& [setter, cases] : data.items()) {
    if (setter == "comment") continue;
    for (const nlohmann::json& test : cases) {
      const std::string href = test.at("href").get<std::string>();
      const std::string value = test.at("new_value").get<std::string>();
      std::string diff;
      Result<UrlRecord> record = basic_parse(href);
      if (!record) {
        diff = " the start URL did not parse";
      } else {
        apply(*record, setter, value);
        const Url url = Url::from_record(*record);
        for (const auto& [name, expected] : test.at("expected").items()) {
          const std::string actual = getter(url, name);
          if (actual != expected.get<std::string>()) {
            diff += " " + name + ": got \"" + printable(actual) + "\" expected \"" +
                    printable(expected.get<std::string>()) + "\";";
          }
        }
      }
      if (diff.empty()) {
        ++passed;
      } else {
        ++failed;
        std::cout << "FAIL " << setter << " = \"" << printable(value) << "\" on \""
                  << printable(href) << "\":" << diff << "\n";
      }
    }
  }
  std::cout << "setters_tests.json: " << passed << " passed, " << failed << " failed" << std::endl;
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace corvane::url
