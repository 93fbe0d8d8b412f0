/*
 * Runs and checks script text in JavaScriptCore and hands back plain strings, so callers need no
 * GObject handling. A JsContext keeps its globals from one run to the next, while each syntax
 * check makes and drops a context of its own.
 */
#include "js_context.h"

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

namespace corvane::testing {

JsContext::JsContext() : context_(jsc_context_new()) {}

JsContext::~JsContext() {
  g_object_unref(context_);
}

std::string JsContext::run(std::string_view code) {
  JSCValue* value = jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
  std::string result;
  if (JSCException* exception = jsc_context_get_exception(context_)) {
    result = std::string("exception: ") + jsc_exception_get_message(exception);
    // The exception stays on the context until it is cleared, and the next run would report it
    // again. Its message is already copied into the result.
    jsc_context_clear_exception(context_);
  } else {
    char* text = jsc_value_to_string(value);
    result = text;
    g_free(text);
  }
  g_object_unref(value);
  return result;
}

std::string syntax_error(std::string_view code) {
  JSCContext* context = jsc_context_new();
  JSCException* exception = nullptr;
  const JSCCheckSyntaxResult parsed =
      jsc_context_check_syntax(context, code.data(), static_cast<gssize>(code.size()),
                               JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1, &exception);
  std::string error;
  if (parsed != JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
    error = "line " + std::to_string(exception ? jsc_exception_get_line_number(exception) : 0) +
            ": " + (exception ? jsc_exception_get_message(exception) : "does not parse");
  }
  if (exception != nullptr) g_object_unref(exception);
  g_object_unref(context);
  return error;
}

std::string js_string(std::string_view text) {
  // JSON escaping also holds in JavaScript: a"b becomes "a\"b".
  return nlohmann::json(text).dump();
}

}  // namespace corvane::testing
