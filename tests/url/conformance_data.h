// Loading the WPT URL conformance data from the shared folder next to the source tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvane::url::testing {

// The url/ folder of the conformance data, or nullopt when it is not there.
std::optional<std::filesystem::path> conformance_dir();

// True when the CI environment variable is set: there a missing data file is a failure,
// so a moved or emptied data folder cannot turn the conformance tallies into skips.
bool missing_data_fails();

// Ends the calling test for a missing data file: a failure under CI, a skip otherwise.
#define CORVANE_MISSING_CONFORMANCE_DATA(what)                       \
  do {                                                               \
    if (::corvane::url::testing::missing_data_fails()) {             \
      FAIL() << "conformance data not found (CI is set): " << what;  \
    }                                                                \
    GTEST_SKIP() << "conformance data not found, skipped: " << what; \
  } while (false)

// Reads a JSON data file. Lone UTF-16 surrogate escapes ("\uD800" without its pair),
// which the data uses to test JavaScript strings, are read as U+FFFD: that is what a
// browser's URL parser sees after converting the string to a USVString.
nlohmann::json load_json(const std::filesystem::path& file);

// Text for a failure listing: the string with control and non-ASCII bytes escaped.
std::string printable(const std::string& text);

}  // namespace corvane::url::testing
