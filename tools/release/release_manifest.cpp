/*
 * Formats release data as JSON text and derives the platform keys and package URLs such data can
 * carry. The functions share no state, and only manifest_json calls another one here, rfc3339_utc
 * for the date.
 */
#include "release_manifest.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace corvane::release {

std::string rfc3339_utc(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string manifest_json(const Manifest& manifest) {
  nlohmann::ordered_json json;
  json["version"] = manifest.version;
  json["notes"] = manifest.notes;
  json["pub_date"] = rfc3339_utc(manifest.pub_date);
  // Starting from an empty object yields {} rather than null without entries. Add no members to
  // json while this reference is in use: ordered_json keeps them in a vector that may reallocate.
  auto& platforms = json["platforms"] = nlohmann::ordered_json::object();
  for (const auto& entry : manifest.platforms) {
    // A repeated key overwrites the earlier entry.
    platforms[entry.key] = {{"url", entry.url}, {"signature", entry.signature}};
  }
  return json.dump(2) + "\n";
}

std::vector<std::string> platform_keys() {
#if defined(__x86_64__)
  const std::string arch = "x86_64";
#elif defined(__aarch64__)
  const std::string arch = "aarch64";
#else
#error "unknown architecture"
#endif
  return {"linux-" + arch + "-app", "linux-" + arch};
}

std::string package_url(std::string base, const std::string& file_name) {
  if (base.empty() || base.back() != '/') base += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned bytes keep c >> 4 within 0 to 15: a space (0x20) becomes %20, and a slash becomes
  // %2F.
  for (const unsigned char c : file_name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (safe) {
      base += static_cast<char>(c);
    } else {
      base += '%';
      base += kHex[c >> 4];
      base += kHex[c & 0xf];
    }
  }
  return base;
}

}  // namespace corvane::release
