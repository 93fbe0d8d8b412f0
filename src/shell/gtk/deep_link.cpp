/*
 * Passes the URLs of an opening on to the program as one JSON array. report keeps the URIs with a
 * configured scheme, drops the whole opening if none is left or one is not UTF-8, and gives the
 * same text to the handlers in the order they subscribed.
 */
#include "deep_link.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

#include "corvane/utf8.h"

namespace corvane::shell::gtk {

void GtkDeepLinkService::on_open_urls(OpenUrlsHandler handler) {
  // Nothing is stored for late subscribers: a handler misses the openings reported before it was
  // added.
  handlers_.push_back(std::move(handler));
}

void GtkDeepLinkService::report(const std::vector<std::string>& uris) {
  const std::vector<std::string> urls = urls_of_schemes(uris, schemes_);
  if (urls.empty()) return;
  // JSON text holds only UTF-8: an opening with a URL that is not UTF-8 is not reported.
  if (!std::all_of(urls.begin(), urls.end(),
                   [](const std::string& url) { return is_valid_utf8(url); }))
    return;
  const std::string json = json_string_array(urls);
  for (const auto& handler : handlers_) handler(json);
}

std::vector<std::string> urls_of_schemes(const std::vector<std::string>& uris,
                                         const std::vector<std::string>& schemes) {
  const auto lower = [](std::string text) {
    // tolower is undefined for negative values, which a byte above 127 would be as a signed char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> urls;
  for (const std::string& uri : uris) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos) continue;
    // Only the copy used to compare is lowered: with the scheme "notes", "Notes:Open/A" matches
    // and is reported as it was written.
    const std::string scheme = lower(uri.substr(0, colon));
    if (std::any_of(schemes.begin(), schemes.end(),
                    [&](const std::string& s) { return lower(s) == scheme; })) {
      urls.push_back(uri);
    }
  }
  return urls;
}

std::string json_string_array(const std::vector<std::string>& values) {
  // The replacing error handler means the dump never throws.
  return nlohmann::json(values).dump(-1, ' ', /*ensure_ascii=*/false,
                                     nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane::shell::gtk
