/*
 * Turns the body of an update server's answer into the one package entry this machine should
 * fetch. The steps run in order: decode_json_body() bounds the nesting and parses the text,
 * read_manifest() checks the fields and builds a Manifest, and choose_platform() picks an entry
 * from it. A Manifest returned by read_manifest() has exactly one of `platforms` and `everywhere`
 * set. Failures travel back as errors in a Result, parse exceptions included, and the functions
 * share no state.
 */
#include "manifest.h"

#include <algorithm>

#include "corvane/updater/platform.h"
#include "corvane/updater/updater.h"
#include "corvane/url/url.h"
#include "rfc3339.h"

namespace corvane::updater {
namespace {

using nlohmann::json;

std::string type_name(const json& value) {
  return value.type_name();
}

// For a number in "notes" this gives "invalid type: number for `notes`, expected a string".
Error invalid_type(std::string_view field, const json& value, std::string_view expected) {
  return make_error("invalid type: " + type_name(value) + " for `" + std::string(field) +
                    "`, expected " + std::string(expected));
}

// An optional string field: absent and null both mean "not given".
Result<std::optional<std::string>> optional_string(const json& object, std::string_view field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  // A value of another type is an error, not an absent field. An empty string passes as given.
  if (!it->is_string()) return invalid_type(field, *it, "a string");
  return std::optional<std::string>(it->get<std::string>());
}

// A package URL must be an absolute URL.
Status check_url(const std::string& text) {
  // The parsed form is dropped, and callers keep the text as the manifest wrote it. No scheme is
  // tested here; updater_request() is what limits the download to HTTPS.
  auto parsed = url::parse(text);
  if (!parsed) return parsed.error();
  return {};
}

// Both fields are read before either is found missing, so a number as `signature` is reported
// ahead of an absent `url`. The outer layer of each result holds a type error and the inner one
// absence, hence the double dereference.
Result<PlatformEntry> read_entry(const json& value, std::string_view key) {
  if (!value.is_object()) {
    return invalid_type("platforms." + std::string(key), value, "an object");
  }
  auto url = optional_string(value, "url");
  if (!url) return url.error();
  auto signature = optional_string(value, "signature");
  if (!signature) return signature.error();
  if (!*url) return make_error("missing field `url` in platform `" + std::string(key) + "`");
  if (!*signature) {
    return make_error("missing field `signature` in platform `" + std::string(key) + "`");
  }
  if (auto ok = check_url(**url); !ok) return ok.error();
  return PlatformEntry{**url, **signature};
}

}  // namespace

// One pass that tracks only brackets and strings. For {"a":["]"]} the depth goes 1, 2, skips the
// bracket inside the string, then falls to 1 and 0, so the result is 2.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash as the last character moves `i` past the end, which simply ends the loop.
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // Unmatched closing brackets take `depth` below zero; `deepest` stays at 0 or above.
      --depth;
    }
  }
  return deepest;
}

Result<nlohmann::json> decode_json_body(std::string_view body) {
  // Copying, comparing or writing out a value recurses once per level; a body nested
  // without bound would overflow the stack of whatever does so.
  if (nesting_depth(body) > kMaxManifestDepth) {
    return make_error("error decoding response body: arrays and objects nested deeper than " +
                      std::to_string(kMaxManifestDepth) + " levels");
  }
  // The parser reports bad JSON by throwing; catching it here keeps the caller on the Result path.
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    return make_error(std::string("error decoding response body: ") + e.what());
  }
}

Result<Manifest> read_manifest(const json& root) {
  if (!root.is_object()) return invalid_type("manifest", root, "an object");
  Manifest m;

  // "name" is accepted in place of "version", but not beside it.
  auto version_it = root.find("version");
  auto name_it = root.find("name");
  if (version_it != root.end() && name_it != root.end()) {
    return make_error("duplicate field `version`");
  }
  if (version_it == root.end()) version_it = name_it;
  if (version_it == root.end()) return make_error("missing field `version`");
  // Unlike the optional fields, a null version is refused here as a wrong type.
  if (!version_it->is_string()) return invalid_type("version", *version_it, "a string");
  // A view into the string owned by `root`: dropping the prefix leaves the JSON untouched, and
  // "vv1.4.0" is parsed as "1.4.0".
  std::string_view version_text = version_it->get_ref<const std::string&>();
  while (!version_text.empty() && version_text.front() == 'v') version_text.remove_prefix(1);
  auto version = Version::parse(version_text);
  if (!version) return version.error();
  m.version = std::move(*version);

  if (auto notes = optional_string(root, "notes"); !notes) return notes.error();
  auto pub_date = optional_string(root, "pub_date");
  if (!pub_date) return pub_date.error();
  if (*pub_date) {
    auto parsed = parse_rfc3339(**pub_date);
    if (!parsed) return make_error("invalid value for `pub_date`: " + parsed.error().message);
  }

  auto platforms_it = root.find("platforms");
  // A null counts as absent and falls through to the top-level fields. An empty object counts as
  // present: it is stored as an empty map, in which choose_platform() then finds nothing.
  if (platforms_it != root.end() && !platforms_it->is_null()) {
    if (!platforms_it->is_object()) return invalid_type("platforms", *platforms_it, "an object");
    std::map<std::string, PlatformEntry> platforms;
    for (const auto& [key, value] : platforms_it->items()) {
      // Entries for other machines are checked too, so one faulty entry refuses the whole
      // manifest.
      auto entry = read_entry(value, key);
      if (!entry) return entry.error();
      platforms.emplace(key, std::move(*entry));
    }
    m.platforms = std::move(platforms);
    // The top-level "url" and "signature" are not used then.
    return m;
  }

  auto url = optional_string(root, "url");
  if (!url) return url.error();
  if (!*url) return make_error("the `url` field was not set on the updater response");
  auto signature = optional_string(root, "signature");
  if (!signature) return signature.error();
  if (!*signature) return make_error("the `signature` field was not set on the updater response");
  if (auto ok = check_url(**url); !ok) return ok.error();
  m.everywhere = PlatformEntry{**url, **signature};
  return m;
}

// The order of platform_keys() is the order of preference: the first key with an entry wins, even
// if later keys have one as well. With `everywhere` set, the first key already returns it.
Result<PlatformEntry> choose_platform(const Manifest& manifest) {
  const auto keys = platform_keys();
  for (const auto& key : keys) {
    if (manifest.everywhere) return *manifest.everywhere;
    if (manifest.platforms) {
      auto it = manifest.platforms->find(key);
      if (it != manifest.platforms->end()) return it->second;
    }
  }
  // Lists the keys tried for the error text: keys a and b come out as ["a", "b"].
  std::string tried = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) tried += ", ";
    tried += "\"" + keys[i] + "\"";
  }
  tried += "]";
  return make_error("None of the fallback platforms `" + tried +
                    "` were found in the response `platforms` object");
}

}  // namespace corvane::updater
