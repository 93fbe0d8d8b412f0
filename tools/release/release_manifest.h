// The update manifest that the update server serves as latest.json.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace corvane::release {

struct PlatformEntry {
  std::string key;        // e.g. "linux-x86_64-app"
  std::string url;        // where the package is served
  std::string signature;  // Base64 of the whole .sig file text
};

struct Manifest {
  std::string version;
  std::string notes;
  std::chrono::system_clock::time_point pub_date;
  std::vector<PlatformEntry> platforms;
};

// "YYYY-MM-DDTHH:MM:SSZ" (RFC 3339, UTC, whole seconds).
std::string rfc3339_utc(std::chrono::system_clock::time_point when);

// The manifest as indented JSON text, ended by a line feed.
std::string manifest_json(const Manifest& manifest);

// The platform keys of this machine, most specific first: operating system, architecture
// and bundle type, then operating system and architecture.
std::vector<std::string> platform_keys();

// `base` joined with the file name, whose characters outside the URL-safe set are
// percent-encoded.
std::string package_url(std::string base, const std::string& file_name);

}  // namespace corvane::release
