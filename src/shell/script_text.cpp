/*
 * Builds script text by joining parts as they are. Nothing is quoted or escaped, so each part must
 * already be valid where it lands.
 */
#include "corvane/shell/script_text.h"

namespace corvane::shell {

std::string applied_script(std::string_view function_expression, std::string_view argument_json) {
  // The line break ends a line comment the expression's last line might hold.
  std::string script = "(";
  script.append(function_expression).append("\n)(").append(argument_json).append(");");
  return script;
}

std::string filled_script(std::string_view pattern,
                          std::initializer_list<std::string_view> values) {
  constexpr std::string_view kSlot = "{}";
  std::string script;
  std::size_t from = 0;
  for (std::string_view value : values) {
    // The search resumes behind the slot in the pattern, so a "{}" inside a value is not filled
    // again. "f({}, {})" with "1" and "2" gives "f(1, 2)"; surplus values are dropped, surplus
    // slots stay.
    const std::size_t slot = pattern.find(kSlot, from);
    if (slot == std::string_view::npos) break;
    script.append(pattern.substr(from, slot - from)).append(value);
    from = slot + kSlot.size();
  }
  script.append(pattern.substr(from));
  return script;
}

}  // namespace corvane::shell
