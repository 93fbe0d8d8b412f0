// Finding the embedded asset for a request on the program origin. Any path that names
// no asset falls back to the one page, so the origin's root, "/index" and stray paths
// all end on the page that sends the window on to the service.
#include <algorithm>
#include <string>

#include "corvane/config/assets.h"
#include "corvane/url/url.h"
#include "corvane/utf8.h"

namespace corvane::config {
namespace {

const EmbeddedAsset* lookup(std::span<const EmbeddedAsset> assets, std::string_view key) {
  const auto found = std::find_if(assets.begin(), assets.end(),
                                  [&](const EmbeddedAsset& asset) { return asset.key == key; });
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets,
                                std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = replace_invalid_utf8(url::percent_decode(request_path));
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
