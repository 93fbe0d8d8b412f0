// The scripts the program runs in pages are .js files compiled in as text (see
// cmake/CorvaneEmbed.cmake); nothing is substituted in them at build time. Those that need
// values of the program take them at run time in one of two forms.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::shell {

// A script that needs the program's names (the bridge's object, events, commands) is a
// single function expression of one parameter, `(function (names) { ... })`. The result
// calls it with `argument_json`, a JSON value: the names stay defined in C++ alone. (The
// bridge's page-side object also takes a native function, and the web-process module
// calls it: see src/shell/gtk/bridge_module.h.)
std::string applied_script(std::string_view function_expression, std::string_view argument_json);

// A script whose exact text is fixed with `{}` slots, such as
// "window.dispatchEvent(new CustomEvent('deep-link', { detail: {} }))": each `{}` from the
// left gets the next of `values` (JSON texts); the pattern holds as many slots as values.
std::string filled_script(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace corvane::shell
