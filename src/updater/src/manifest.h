// The update manifest, the JSON object the update server answers a check with.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"
#include "corvane/semver.h"

namespace corvane::updater {

struct PlatformEntry {
  std::string url;        // absolute URL of the package
  std::string signature;  // Base64 of the minisign signature file
};

// Of "notes" and "pub_date", the program reads nothing; a manifest is still refused when
// "notes" is not a text or "pub_date" not an RFC 3339 date-time, so that a faulty manifest
// is caught however little of it is used.
struct Manifest {
  Version version;  // "version" (or "name"), leading "v" characters dropped
  // "platforms" when present; otherwise the top-level "url" and "signature" serve every
  // platform and this holds nothing.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> everywhere;
};

// How deeply the arrays and objects of a JSON text nest (0 for a scalar). Brackets inside
// strings do not count; the text need not be valid JSON.
int nesting_depth(std::string_view text);

// The response body as JSON; fails with the decoder's description, and for a body nested
// deeper than kMaxManifestDepth.
Result<nlohmann::json> decode_json_body(std::string_view body);

// Reads a manifest from its JSON. A refusal names the field at fault.
Result<Manifest> read_manifest(const nlohmann::json& json);

// The entry for this machine: the first of platform_keys() that the manifest serves.
Result<PlatformEntry> choose_platform(const Manifest& manifest);

}  // namespace corvane::updater
