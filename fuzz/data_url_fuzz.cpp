// data: URLs a page downloads. Properties: the size check refuses exactly what is larger
// than its limit; the size of a well-formed base64 body is what GLib's decoder makes of it.
#include <glib.h>

#include <algorithm>
#include <cstring>

#include "corvane/downloads/data_url.h"
#include "corvane/url/url.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

// The body of a data: URL that says ";base64" with nothing but base64 letters and
// padding, or nothing.
std::optional<std::string> plain_base64_body(std::string_view url) {
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos || url.find('#') != std::string_view::npos) return {};
  std::string type(url.substr(0, comma));
  std::transform(type.begin(), type.end(), type.begin(), [](char c) { return g_ascii_tolower(c); });
  if (!type.starts_with("data:") || !type.ends_with(";base64")) return {};
  std::string body = url::percent_decode(url.substr(comma + 1));
  if (body.size() % 4 != 0) return {};
  const std::size_t letters = body.find_last_not_of('=') + 1;
  if (body.size() - letters > 2) return {};
  for (std::size_t i = 0; i < letters; ++i) {
    if (!g_ascii_isalnum(body[i]) && body[i] != '+' && body[i] != '/') return {};
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t limit = data[0] * 64u;
  const std::string_view url = fuzz::as_text(data + 1, size - 1);
  const std::optional<std::uint64_t> bytes = downloads::data_url_payload_size(url);
  const bool refused = !downloads::check_data_download_size(url, limit).ok();
  fuzz::check(refused == (bytes && *bytes > limit), "data_url.limit", fuzz::escaped(url));

  if (!bytes) return 0;
  const std::optional<std::string> body = plain_base64_body(url);
  if (!body || body->empty()) return 0;
  gsize decoded = 0;
  g_free(g_base64_decode(body->c_str(), &decoded));
  fuzz::check(
      *bytes == decoded, "data_url.base64_size",
      fuzz::escaped(url) + ": " + std::to_string(*bytes) + " / GLib " + std::to_string(decoded));
  return 0;
}
