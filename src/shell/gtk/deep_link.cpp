#include "deep_link.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "corvane/config/app_config.h"
#include "corvane/desktop_registration/desktop_registration.h"
#include "corvane/shell/app.h"

namespace corvane::shell::gtk {

Status GtkDeepLinkService::initialize(App& app) {
  const config::AppConfig& config = app.context().config;
  schemes_ = config.deep_link_schemes;
  // The desktop entry names the identifier as the class of the program's windows.
  gdk_set_program_class(config.identifier.c_str());
  // At every start, so that a bundle that was moved registers its new place; only what is
  // missing or stale is written. A program that cannot register runs all the same and
  // says nothing about it.
  (void)desktop_registration::register_running_program(config);
  return {};
}

void GtkDeepLinkService::on_open_urls(OpenUrlsHandler handler) {
  handlers_.push_back(std::move(handler));
}

void GtkDeepLinkService::report(const std::vector<std::string>& uris) {
  const std::vector<std::string> urls = urls_of_schemes(uris, schemes_);
  if (urls.empty()) return;
  const std::string json = json_string_array(urls);
  for (const auto& handler : handlers_) handler(json);
}

std::vector<std::string> urls_of_schemes(const std::vector<std::string>& uris,
                                         const std::vector<std::string>& schemes) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> urls;
  for (const std::string& uri : uris) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos) continue;
    const std::string scheme = lower(uri.substr(0, colon));
    if (std::any_of(schemes.begin(), schemes.end(),
                    [&](const std::string& s) { return lower(s) == scheme; })) {
      urls.push_back(uri);
    }
  }
  return urls;
}

std::string json_string_array(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (const char c : values[i]) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace corvane::shell::gtk
