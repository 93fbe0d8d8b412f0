#include "curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace corvane::updater {
namespace {

// libcurl's ABI name: the one the development package's libcurl.so points to.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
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
  if (!resolve(handle, "curl_global_init", global_init) ||
      !resolve(handle, "curl_easy_init", library.easy_init) ||
      !resolve(handle, "curl_easy_cleanup", library.easy_cleanup) ||
      !resolve(handle, "curl_easy_setopt", library.easy_setopt) ||
      !resolve(handle, "curl_easy_perform", library.easy_perform) ||
      !resolve(handle, "curl_easy_getinfo", library.easy_getinfo) ||
      !resolve(handle, "curl_easy_strerror", library.easy_strerror) ||
      !resolve(handle, "curl_slist_append", library.slist_append) ||
      !resolve(handle, "curl_slist_free_all", library.slist_free_all)) {
    return make_error(std::string("libcurl lacks an entry point the updater needs: ") +
                      kLibraryName);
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
