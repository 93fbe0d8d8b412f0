#include "deep_link.h"

#include <cstdio>
#include <utility>

namespace corvane::shell::gtk {

Status GtkDeepLinkService::initialize(App&) {
  return {};
}

void GtkDeepLinkService::on_open_urls(OpenUrlsHandler handler) {
  handlers_.push_back(std::move(handler));
}

void GtkDeepLinkService::report(const std::vector<std::string>& uris) {
  const std::string json = json_string_array(uris);
  for (const auto& handler : handlers_) handler(json);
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
