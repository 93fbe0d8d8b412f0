// libcurl, loaded the first time the updater makes a request rather than when the program
// starts. Linked directly, libcurl and the libraries it pulls in (TLS, LDAP, Kerberos,
// SSH, ...) added about 20 ms to every start-up before main(), for a client that is
// first needed once the first page has loaded.
#pragma once

#include <curl/curl.h>

#include "corvane/result.h"

namespace corvane::updater {

// The entry points the HTTP client uses, with libcurl's own signatures.
struct CurlLibrary {
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
};

// Loads and initialises libcurl once for the whole process (any thread may be first);
// later calls return the same library, or the same error.
Result<const CurlLibrary*> curl_library();

}  // namespace corvane::updater
