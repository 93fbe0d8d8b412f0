#include "curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace corvane::updater {
namespace {

// libcurl's ABI name: the one the development package's libcurl.so points to.
constexpr const char* kLibraryName = "libcurl.so.4";

// Looks an entry point up; when it is missing, `missing` names it for the error.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function, const char*& missing) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) missing = name;
  return function != nullptr;
}

Result<const CurlLibrary*> load() {
  static CurlLibrary library;
  // Kept loaded for the life of the process: its global state is initialised below.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return make_error(std::string("libcurl could not be loaded: ") +
                      (reason != nullptr ? reason : kLibraryName));
  }
  using GlobalInit = CURLcode (*)(long);
  GlobalInit global_init = nullptr;
  const char* missing = "";
  if (!resolve(handle, "curl_global_init", global_init, missing) ||
      !resolve(handle, "curl_easy_init", library.easy_init, missing) ||
      !resolve(handle, "curl_easy_cleanup", library.easy_cleanup, missing) ||
      !resolve(handle, "curl_easy_setopt", library.easy_setopt, missing) ||
      !resolve(handle, "curl_easy_perform", library.easy_perform, missing) ||
      !resolve(handle, "curl_easy_getinfo", library.easy_getinfo, missing) ||
      !resolve(handle, "curl_easy_strerror", library.easy_strerror, missing) ||
      !resolve(handle, "curl_slist_append", library.slist_append, missing) ||
      !resolve(handle, "curl_slist_free_all", library.slist_free_all, missing)) {
    return make_error(std::string(kLibraryName) + " lacks " + missing +
                      ", which the updater needs");
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("libcurl could not be initialised");
  }
  return &library;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static std::once_flag once;
  static Result<const CurlLibrary*> loaded = make_error("libcurl was not loaded");
  std::call_once(once, [] { loaded = load(); });
  return loaded;
}

}  // namespace corvane::updater
