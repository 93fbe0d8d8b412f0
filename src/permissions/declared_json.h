// Reading the declared JSON files: parse errors and wrong shapes become Errors that name
// the file and the key, never exceptions.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/permissions/declared_data.h"
#include "corvane/result.h"

namespace corvane::permissions {

Result<nlohmann::json> parse_declared_object(const DeclaredFile& file);

// `object[key]` as a list of strings; an absent key gives an empty list unless required.
Result<std::vector<std::string>> string_list(const nlohmann::json& object, std::string_view key,
                                             std::string_view where, bool required);

// `object[key]` as a string; absent gives nullopt unless required.
Result<std::optional<std::string>> optional_string(const nlohmann::json& object,
                                                   std::string_view key, std::string_view where,
                                                   bool required);

}  // namespace corvane::permissions
