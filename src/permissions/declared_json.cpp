/*
 * Turns the text of declared JSON files into checked values. parse_declared_object comes first and
 * ensures that the root is an object; the two key readers then look up single keys in it or in
 * nested objects. Callers pass `where` as the prefix that places an error message.
 */
#include "declared_json.h"

namespace corvane::permissions {

Result<nlohmann::json> parse_declared_object(const DeclaredFile& file) {
  nlohmann::json json;
  try {
    // The library throws on malformed text, and the catch turns that into an Error.
    json = nlohmann::json::parse(file.text);
  } catch (const nlohmann::json::exception& e) {
    return make_error(std::string(file.name) + " is not valid JSON: " + e.what());
  }
  if (!json.is_object()) return make_error(std::string(file.name) + " is not a JSON object");
  return json;
}

Result<std::vector<std::string>> string_list(const nlohmann::json& object, std::string_view key,
                                             std::string_view where, bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) return make_error(std::string(where) + ": missing `" + std::string(key) + "`");
    return std::vector<std::string>{};
  }
  std::vector<std::string> list;
  if (it->is_array()) {
    for (const auto& item : *it) {
      // Stopping at the first item that is not a string leaves `list` shorter than the array,
      // which the size comparison detects: ["a", 1, "b"] yields one of three. An empty array
      // passes with zero of zero.
      if (!item.is_string()) break;
      list.push_back(item.get<std::string>());
    }
    if (list.size() == it->size()) return list;
  }
  return make_error(std::string(where) + ": `" + std::string(key) + "` must be a list of strings");
}

Result<std::optional<std::string>> optional_string(const nlohmann::json& object,
                                                   std::string_view key, std::string_view where,
                                                   bool required) {
  auto it = object.find(key);
  // Null counts as absent for an optional key; for a required one it falls through to the type
  // error below.
  if (it == object.end() || (it->is_null() && !required)) {
    if (required) return make_error(std::string(where) + ": missing `" + std::string(key) + "`");
    return std::optional<std::string>{};
  }
  if (!it->is_string()) {
    return make_error(std::string(where) + ": `" + std::string(key) + "` must be a string");
  }
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace corvane::permissions
