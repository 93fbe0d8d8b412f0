/*
 * Builds a manifest URL by plain text substitution, with the version escaped before it is
 * inserted.
 */
#include "endpoint_url.h"

#include <array>
#include <utility>

#include "corvane/updater/platform.h"

namespace corvane::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues behind the inserted text, so a value that held the pattern could not loop for
    // ever.
    pos += to.size();
  }
}

}  // namespace

std::string encode_version_for_url(std::string_view version_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : version_text) {
    // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15. "1.2.0+7" becomes
    // "1.2.0%2B7", since "+" is 0x2B.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string fill_endpoint_placeholders(std::string_view endpoint, const Version& current) {
  const std::string version = encode_version_for_url(current.to_string());
  // These are views: `version` must outlive the table.
  const std::array<std::pair<std::string_view, std::string_view>, 4> values = {{
      {"current_version", version},
      {"target", kTarget},
      {"arch", kArch},
      {"bundle_type", kBundleType},
  }};
  std::string url(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

}  // namespace corvane::updater
