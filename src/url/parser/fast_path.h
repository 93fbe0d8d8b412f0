// A shortcut for the URLs the program parses most: "http(s)://host[:port]/path?query#
// fragment" (or ws, wss, ftp) in plain ASCII with an ordinary domain. One pass over such input
// finds its pieces; from them the parser writes the serialization straight away (one allocation)
// or, for the record API, exactly the record the basic URL parser's state machine would
// build. Anything else (and anything doubtful) is left to the state machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/url/url.h"

namespace corvane::url::detail {

// The pieces of a simple http(s) URL, as slices of the input.
struct SimpleHttpUrl {
  std::string_view scheme;                   // "http" or "https", lower case
  std::string_view host;                     // as written: lower-case it
  std::optional<std::uint16_t> port;         // null when absent or the scheme's default
  std::string_view path;                     // from its first "/", or empty when none is written
  std::optional<std::string_view> query;     // without "?"
  std::optional<std::string_view> fragment;  // without "#"
  bool path_needs_encoding = false;
  bool query_needs_encoding = false;
  bool fragment_needs_encoding = false;
  // True when the serialization is the input itself: lower-case scheme and host, a
  // written path, no default or zero-padded port, nothing to encode.
  bool verbatim = false;
};

// The pieces of `input`, or nullopt when the input is not of the simple form. A base URL
// never changes the result for input of this form.
std::optional<SimpleHttpUrl> scan_simple_http_url(std::string_view input);

// Appends the serialization of the pieces to `out`.
void append_simple_http_url(std::string& out, const SimpleHttpUrl& url);

// The record for `input`, or nullopt when the input is not of the simple form (the
// caller then runs the state machine, which also reports all failures). A base URL
// never changes the result for input of this form.
std::optional<UrlRecord> parse_simple_http_url(std::string_view input);

// The state machine alone, without the shortcut, filling a record (also for tests
// comparing the two).
Result<UrlRecord> basic_parse_without_shortcut(std::string_view input, const UrlRecord* base);
// The state machine alone, writing a Url's serialization directly.
Result<Url> parse_without_shortcut(std::string_view input, const Url* base);

}  // namespace corvane::url::detail
