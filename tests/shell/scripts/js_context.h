// A JavaScriptCore context for running the program's page scripts outside a web view,
// against fakes of the DOM and of the native side that each test writes in script.
#pragma once

#include <string>
#include <string_view>

typedef struct _JSCContext JSCContext;

namespace corvane::testing {

class JsContext {
 public:
  JsContext();
  ~JsContext();
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  // Evaluates `code` and answers its value as text (as String() gives it), or
  // "exception: <message>" when it throws. Promise reactions that the code queued have run
  // by the time it returns.
  std::string run(std::string_view code);

 private:
  JSCContext* context_;
};

// Empty when `code` parses as a script; otherwise the syntax error and its line.
std::string syntax_error(std::string_view code);

// `text` as a JavaScript string literal.
std::string js_string(std::string_view text);

}  // namespace corvane::testing
