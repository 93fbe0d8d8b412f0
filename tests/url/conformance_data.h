// Loading the WPT URL conformance data from the shared folder next to the source tree.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvane::url::testing {

// The url/ folder of the conformance data, or nullopt when it is not there.
std::optional<std::filesystem::path> conformance_dir();

// Reads a JSON data file. Lone UTF-16 surrogate escapes ("\uD800" without its pair),
// which the data uses to test JavaScript strings, are read as U+FFFD: that is what a
// browser's URL parser sees after converting the string to a USVString.
nlohmann::json load_json(const std::filesystem::path& file);

// Text for a failure listing: the string with control and non-ASCII bytes escaped.
std::string printable(const std::string& text);

}  // namespace corvane::url::testing
