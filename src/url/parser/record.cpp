// The URL record's own algorithms: the URL serializer, the path serializer and
// shortening a path.
#include <variant>

#include "corvane/url/url.h"
#include "parser/ascii.h"

namespace corvane::url {

bool UrlRecord::cannot_have_username_password_port() const {
  return !host || std::holds_alternative<EmptyHost>(*host) || scheme == "file";
}

std::string UrlRecord::serialize_path() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string UrlRecord::serialize(bool exclude_fragment) const {
  std::string out = scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += serialize_host(*host);
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  }
  // Without this, a path starting with an empty segment would read back as a host.
  if (!host && !has_opaque_path && path.size() > 1 && path.front().empty()) out += "/.";
  out += serialize_path();
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (!exclude_fragment && fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

void UrlRecord::shorten_path() {
  if (has_opaque_path) return;
  if (scheme == "file" && path.size() == 1 && path.front().size() == 2 &&
      detail::is_ascii_alpha(path.front()[0]) && path.front()[1] == ':') {
    return;
  }
  if (!path.empty()) path.pop_back();
}

}  // namespace corvane::url
