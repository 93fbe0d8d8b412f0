// Finding the embedded asset for a request on the program origin. Any path that names
// no asset falls back to the one page, so the origin's root, "/index" and stray paths
// all end on the page that sends the window on to the service.
#include <algorithm>
#include <string>

#include "corvane/config/assets.h"
#include "corvane/utf8.h"

namespace corvane::config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes the byte 0x41; a "%" not followed by two hexadecimal digits stays as it
// is (the URL Standard's percent-decode).
std::string percent_decode(std::string_view input) {
  std::string bytes;
  bytes.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += input[i];
  }
  return bytes;
}

const EmbeddedAsset* lookup(std::span<const EmbeddedAsset> assets, std::string_view key) {
  const auto found = std::find_if(assets.begin(), assets.end(),
                                  [&](const EmbeddedAsset& asset) { return asset.key == key; });
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets,
                                std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = replace_invalid_utf8(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  for (const std::string& key :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedAsset* asset = lookup(assets, key)) return asset;
  }
  return nullptr;
}

}  // namespace corvane::config
