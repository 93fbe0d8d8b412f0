/*
 * Wraps dlopen() and dlsym(); RTLD_NOW resolves the library's function references at load, so an
 * unresolvable one fails here and not at a later call.
 */
#include "corvane/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace corvane {

Result<void*> load_shared_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return make_error(reason != nullptr ? reason : file);
  }
  return library;
}

void* find_entry_point(void* library, const char* name) {
  return dlsym(library, name);
}

}  // namespace corvane
