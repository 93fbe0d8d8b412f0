// System libraries that the program loads the first time it needs them rather than when it
// starts (libcurl for the updater's requests, libarchive for unpacking an update): linked
// directly, each would be mapped and relocated before main() at every start, for work
// that most runs never do.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "corvane/result.h"

namespace corvane {

// Loads the library `file` (its ABI name, such as "libcurl.so.4") for the life of the
// process, its symbols kept to itself. The error is the loader's reason (or `file` when
// it gives none).
Result<void*> load_shared_library(const char* file);

// The address of `name` in `library`, or nullptr.
void* find_entry_point(void* library, const char* name);

// One entry point to look up: its name, and the function pointer that gets its address.
template <typename Function>
struct EntryPoint {
  const char* name;
  Function& function;
};
// Spelled out for the clang of Debian 12 (the fuzz build's compiler), which does not yet
// deduce an aggregate's template arguments by itself.
template <typename Function>
EntryPoint(const char*, Function&) -> EntryPoint<Function>;

// Loads `file` and sets every entry point. Errors: "<shown> could not be loaded: <reason>",
// and "<file> lacks <name>, which <user> needs" for the first entry point missing.
template <typename... Functions>
Result<void*> load_entry_points(const char* file, std::string_view shown, std::string_view user,
                                EntryPoint<Functions>... entry_points) {
  auto library = load_shared_library(file);
  if (!library) {
    return make_error(std::string(shown) + " could not be loaded: " + library.error().message);
  }
  const char* missing = nullptr;
  auto bind = [&](const char* name, auto& function) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
        find_entry_point(*library, name));
    if (function == nullptr && missing == nullptr) missing = name;
  };
  (bind(entry_points.name, entry_points.function), ...);
  if (missing != nullptr) {
    return make_error(std::string(file) + " lacks " + missing + ", which " + std::string(user) +
                      " needs");
  }
  return library;
}

}  // namespace corvane
