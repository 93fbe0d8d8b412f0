// The bridge's argument reader: one named key of the call's JSON arguments object, read as
// the type the command needs, or the rejection text that tells the page why not.
#include <nlohmann/json.hpp>

#include "corvane/shell/bridge.h"
#include "corvane/text_excerpt.h"

namespace corvane::shell {
namespace {

using nlohmann::json;

std::string invalid_args(const CommandCall& call, std::string_view key,
                         const std::string& description) {
  return "invalid args `" + quoted_input(key) + "` for command `" + quoted_input(call.command) +
         "`: " + description;
}

std::string missing_key(const CommandCall& call, std::string_view key) {
  return "command " + quoted_input(call.command) + " missing required key " + quoted_input(key);
}

// What the JSON reader found, in the words of its type-mismatch description.
std::string found_text(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + quoted_input(value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::object:
      return "map";
    case json::value_t::array:
      return "sequence";
    default:
      return "unknown value";
  }
}

// The value under `key` in the call's arguments, read in place: an error for bytes
// payloads, nullptr when the key is absent or the arguments are not an object.
Result<const json*> lookup(const CommandCall& call, std::string_view key) {
  if (call.bytes_payload) {
    return make_error(invalid_args(call, key,
                                   "command " + call.command + " expected a value for key " +
                                       std::string(key) +
                                       " but the IPC call used a bytes payload"));
  }
  if (!call.args.is_object()) return static_cast<const json*>(nullptr);
  auto found = call.args.find(key);
  if (found == call.args.end()) return static_cast<const json*>(nullptr);
  return &*found;
}

}  // namespace

Result<double> read_double_arg(const CommandCall& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return value.error();
  if (*value == nullptr) return make_error(invalid_args(call, key, missing_key(call, key)));
  const json& v = **value;
  if (!v.is_number()) {
    return make_error(invalid_args(call, key, "invalid type: " + found_text(v) + ", expected f64"));
  }
  return v.get<double>();
}

Result<std::optional<std::string>> read_optional_string_arg(const CommandCall& call,
                                                            std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return value.error();
  if (*value == nullptr) return std::optional<std::string>();
  const json& v = **value;
  if (!v.is_string()) {
    return make_error(
        invalid_args(call, key, "invalid type: " + found_text(v) + ", expected a string"));
  }
  return std::optional<std::string>(v.get<std::string>());
}

Result<std::string> read_string_arg(const CommandCall& call, std::string_view key) {
  auto value = read_optional_string_arg(call, key);
  if (!value) return value.error();
  if (!value->has_value()) return make_error(invalid_args(call, key, missing_key(call, key)));
  return **value;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + quoted_input(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + quoted_input(command) + " not found";
}

std::string not_answered_text(std::string_view command) {
  return "Command " + std::string(command) + " was not answered";
}

}  // namespace corvane::shell
