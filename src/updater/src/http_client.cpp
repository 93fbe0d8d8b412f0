/*
 * Performs one blocking GET through the lazily loaded libcurl and streams the body to the caller's
 * sink instead of collecting it. While the transfer runs, the header and body callbacks fill a
 * shared Transfer on the caller's stack; afterwards its flags are weighed against libcurl's result
 * code to choose the outcome. Any received status counts as success here, so callers must check it
 * themselves, but only 2xx bodies reach the sink.
 */
#include "http_client.h"

#include <memory>

#include "curl_library.h"

namespace corvane::updater {
namespace {

// Owners of libcurl's handles; the library outlives them (it is never unloaded).
struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct ListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// Folds ASCII letters only, independent of the locale: 'A' (65) plus 32 is 'a' (97).
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a view into the same characters, so the result lives only as long as the text behind
// `s`. The line end is cut too, because libcurl hands over header lines with their CRLF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// State shared with libcurl's callbacks for one transfer. The callbacks are C functions:
// nothing may leave them as an exception.
struct Transfer {
  const CurlLibrary* library = nullptr;
  CURL* curl = nullptr;
  const BodySink* sink = nullptr;
  HttpHead head;
  bool head_done = false;
  bool refused_body = false;  // a status outside 2xx: the body is not wanted
  // The sink's own reason for stopping, kept here because libcurl would report just a generic
  // write error.
  std::optional<Error> sink_error;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  try {
    // Every response of a redirect chain starts with its status line; only the last
    // response's headers count.
    if (line.rfind("HTTP/", 0) == 0) {
      t->head.headers.clear();
      return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      t->head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                   std::string(trim(line.substr(colon + 1))));
    }
  } catch (...) {
    // A return value other than the number of bytes offered makes libcurl abort the transfer.
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The status is read with the first body chunk, before the sink is called, so the sink can rely
  // on a filled head.
  if (!t->head_done) {
    t->library->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->head.status);
    t->head_done = true;
  }
  if (t->head.status < 200 || t->head.status > 299) {
    t->refused_body = true;
    return 0;  // stops the transfer; the status is the outcome
  }
  try {
    Status accepted = (*t->sink)(t->head, std::as_bytes(std::span<const char>(data, size * count)));
    if (!accepted) {
      t->sink_error = accepted.error();
      return 0;
    }
  } catch (const std::exception& e) {
    t->sink_error = make_error(e.what());
    return 0;
  } catch (...) {
    t->sink_error = make_error("the response body could not be stored");
    return 0;
  }
  return size * count;
}

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  // When a name occurs more than once, the first value in order of arrival wins.
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

Result<HttpHead> http_get(const HttpRequest& request, const BodySink& sink) {
  auto library = curl_library();
  if (!library) return library.error();
  const CurlLibrary& lib = **library;
  std::unique_ptr<CURL, EasyDeleter> curl(lib.easy_init(), EasyDeleter{&lib});
  if (!curl) return make_error("the HTTP client could not be created");

  std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&lib});
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // Append returns the head of the list, which from the second header on is the pointer already
    // held. Ownership is therefore released before reset(), which would otherwise free the very
    // list it is given. On failure the old list is untouched and still freed by its owner.
    curl_slist* appended = lib.slist_append(headers.get(), line.c_str());
    if (appended == nullptr) return make_error("the HTTP client could not be created");
    (void)headers.release();
    headers.reset(appended);
  }

  Transfer t;
  t.library = &lib;
  t.curl = curl.get();
  t.sink = &sink;
  // Starts empty, so an empty buffer after the transfer means that libcurl gave no detail and its
  // general text for the code is used.
  char error_buffer[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  lib.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  // Redirect targets need their own setting; with "https" in both, a redirect to plain HTTP fails.
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Worker threads: no signals for name resolution time-outs.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  // Less than one byte a second for the whole stall time-out: the server has gone quiet.
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // No limit is set on the whole transfer, so a large package on a slow but steady connection is
  // not cut off.
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  // Packages are large: bigger reads mean fewer system calls and callbacks per megabyte.
  lib.easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  lib.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (request.ca_pem) {
    curl_blob blob{};
    // The blob's field is not const, but with the copy flag libcurl takes its own copy and the
    // caller's PEM text is left alone.
    blob.data = const_cast<char*>(request.ca_pem->data());
    blob.len = request.ca_pem->size();
    blob.flags = CURL_BLOB_COPY;
    lib.easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }

  CURLcode rc = lib.easy_perform(c);
  // A response without a body never reaches on_body, so its status is fetched here.
  if (!t.head_done) lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.head.status);

  // The order matters: a sink's refusal and an unwanted body both end as CURLE_WRITE_ERROR. The
  // sink's error goes first to keep its message; then a refused body, such as a 404 page, returns
  // the head as a normal outcome. Whatever remains is a real transfer failure.
  if (t.sink_error) return *t.sink_error;
  if (rc == CURLE_WRITE_ERROR && t.refused_body) return t.head;
  if (rc != CURLE_OK) {
    std::string detail = error_buffer[0] != '\0' ? error_buffer : lib.easy_strerror(rc);
    // Once body data has arrived the request itself was answered, so the message blames the
    // reading rather than the sending.
    if (t.head_done) return make_error("error reading the response body: " + detail);
    return make_error("error sending request for url (" + request.url + "): " + detail);
  }
  return t.head;
}

}  // namespace corvane::updater
