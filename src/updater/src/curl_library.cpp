#include "curl_library.h"

#include <string>

#include "corvane/shared_library.h"

namespace corvane::updater {
namespace {

// libcurl's ABI name: the one the development package's libcurl.so points to.
constexpr const char* kLibraryName = "libcurl.so.4";

Result<const CurlLibrary*> load() {
  static CurlLibrary library;
  using GlobalInit = CURLcode (*)(long);
  GlobalInit global_init = nullptr;
  // Kept loaded for the life of the process: its global state is initialised below.
  auto loaded = load_entry_points(kLibraryName, "libcurl", "the updater",
                                  EntryPoint{"curl_global_init", global_init},
                                  EntryPoint{"curl_easy_init", library.easy_init},
                                  EntryPoint{"curl_easy_cleanup", library.easy_cleanup},
                                  EntryPoint{"curl_easy_setopt", library.easy_setopt},
                                  EntryPoint{"curl_easy_perform", library.easy_perform},
                                  EntryPoint{"curl_easy_getinfo", library.easy_getinfo},
                                  EntryPoint{"curl_easy_strerror", library.easy_strerror},
                                  EntryPoint{"curl_slist_append", library.slist_append},
                                  EntryPoint{"curl_slist_free_all", library.slist_free_all});
  if (!loaded) return loaded.error();
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("libcurl could not be initialised");
  }
  return &library;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Result<const CurlLibrary*> loaded = load();  // once, whichever thread comes first
  return loaded;
}

}  // namespace corvane::updater
