/*
 * Reads the configuration folder into one DeclaredData value. The flavour file comes first,
 * because its values fill the placeholders of the application document, the permissions and the
 * capabilities read after it. Each step returns a Result, and the first error ends the whole read.
 * The paths read are collected on the way, so that the build can depend on them.
 */
#include "declared_data.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace corvane::config_gen {
namespace {

namespace fs = std::filesystem;

// The encoded length counts a terminating NUL, which is cut off again: 32 bytes need 45 characters
// of buffer and give a text of 44.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Result<nlohmann::json> read_json(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return text.error();
  // With exceptions off, a syntax error yields a "discarded" value, which has to be tested before
  // the document is used.
  auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Error{path.string() + ": not valid JSON"};
  return parsed;
}

Result<FlavorValues> resolve_flavor(const nlohmann::json& flavor, const fs::path& flavor_path,
                                    const fs::path& dev_dir, std::vector<fs::path>& files_read) {
  if (!flavor.is_object()) return Error{flavor_path.string() + ": expected an object"};
  FlavorValues values;
  for (const auto& [name, value] : flavor.items()) {
    if (value.is_string()) {
      values[name] = value.get<std::string>();
      continue;
    }
    // The order of the tests matters: each key is known to exist before it is indexed, since
    // operator[] on a const object requires that.
    const bool dev_file = value.is_object() && value.contains("devFile") &&
                          value["devFile"].is_string() && value.contains("as") &&
                          value["as"].is_string();
    if (!dev_file) {
      return Error{flavor_path.string() + ": value of " + name +
                   " must be a text or {\"devFile\", \"as\"}"};
    }
    const auto file_name = value["devFile"].get<std::string>();
    // Only a plain file name: the value picks a credential, never a path elsewhere.
    if (file_name.empty() || file_name.find('/') != std::string::npos || file_name[0] == '.') {
      return Error{flavor_path.string() + ": devFile of " + name + " must be a plain file name"};
    }
    // Checked only when a value names a devFile, so a flavour made of plain texts builds without
    // the folder.
    if (dev_dir.empty()) return Error{name + " needs the development credentials folder"};
    const auto path = dev_dir / file_name;
    auto contents = read_file(path);
    if (!contents) return contents.error();
    // Recorded as a dependency, so a changed credential causes a new build.
    files_read.push_back(path);
    const auto as = value["as"].get<std::string>();
    if (as == "text") {
      // Taken byte for byte, including a line break at the end if the file has one.
      values[name] = *contents;
    } else if (as == "base64") {
      values[name] = base64(*contents);
    } else {
      return Error{flavor_path.string() + ": \"as\" of " + name + " must be text or base64"};
    }
  }
  return values;
}

// Fills placeholders in every text of a JSON document (values only, never keys).
Status fill_json(nlohmann::json& node, const FlavorValues& values, PlaceholderRule rule) {
  // Recurses down to the strings; numbers, booleans and null pass through unchanged. An error
  // stops the walk with some texts already filled, so the caller has to discard the document, as
  // read_resolved does.
  if (node.is_string()) {
    auto filled = fill_placeholders(node.get_ref<const std::string&>(), values, rule);
    if (!filled) return filled.error();
    node = std::move(*filled);
  } else if (node.is_array() || node.is_object()) {
    // Iterating over a JSON object yields its values, which is why keys are left alone.
    for (auto& child : node) {
      if (auto status = fill_json(child, values, rule); !status) return status;
    }
  }
  return {};
}

Result<nlohmann::json> read_resolved(const fs::path& path, const FlavorValues& values,
                                     PlaceholderRule rule) {
  auto json = read_json(path);
  if (!json) return json.error();
  if (auto status = fill_json(*json, values, rule); !status) {
    // The fill error does not know its file, so the path is added here; errors from read_json
    // already carry it.
    return Error{path.string() + ": " + status.error().message};
  }
  return json;
}

// Every *.json file of `folder`, in file-name order; the folder itself is a dependency
// too, as adding a file changes its time stamp.
Result<std::vector<ResolvedFile>> read_folder(const fs::path& folder, const FlavorValues& values,
                                              PlaceholderRule rule,
                                              std::vector<fs::path>& files_read) {
  std::vector<fs::path> paths;
  std::error_code ec;
  // The error_code forms report a missing folder or a failed step through `ec` instead of
  // throwing. Either one ends the loop, so `ec` is tested after it to tell a failure from the
  // normal end.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json") paths.push_back(it->path());
  }
  if (ec) return Error{folder.string() + ": " + ec.message()};
  // Directory order is unspecified; sorting keeps the generated source the same from one build to
  // the next.
  std::sort(paths.begin(), paths.end());
  files_read.push_back(folder);
  std::vector<ResolvedFile> files;
  for (const auto& path : paths) {
    auto json = read_resolved(path, values, rule);
    if (!json) return json.error();
    files_read.push_back(path);
    // dump() without arguments writes compact JSON, with object keys in sorted order rather than
    // as in the file.
    files.push_back({path.filename().string(), json->dump()});
  }
  return files;
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  // Binary mode keeps the bytes exact, which matters for credentials that are Base64-encoded and
  // for assets.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream buffer;
  // An empty file inserts nothing and gives an empty string, not an error.
  buffer << in.rdbuf();
  return buffer.str();
}

Result<DeclaredData> read_declared_data(const fs::path& data_dir, const std::string& flavor,
                                        const fs::path& dev_dir) {
  DeclaredData data;
  const auto app_path = data_dir / "app.json";
  const auto flavor_path = data_dir / "flavors" / (flavor + ".json");
  auto flavor_json = read_json(flavor_path);
  if (!flavor_json) return flavor_json.error();
  // Has to come before resolve_flavor, which appends the credential files to this list; assigning
  // later would drop them.
  data.files_read = {app_path, flavor_path};
  auto values = resolve_flavor(*flavor_json, flavor_path, dev_dir, data.files_read);
  if (!values) return values.error();
  data.flavor = std::move(*values);

  auto app = read_resolved(app_path, data.flavor, PlaceholderRule::json_text);
  if (!app) return app.error();
  data.app = std::move(*app);
  auto permissions = read_folder(data_dir / "permissions", data.flavor, PlaceholderRule::json_text,
                                 data.files_read);
  if (!permissions) return permissions.error();
  data.permission_files = std::move(*permissions);
  // Capabilities are filled under their own placeholder rule, unlike the application document and
  // the permissions.
  auto capabilities = read_folder(data_dir / "capabilities", data.flavor,
                                  PlaceholderRule::url_pattern_host, data.files_read);
  if (!capabilities) return capabilities.error();
  data.capability_files = std::move(*capabilities);
  return data;
}

}  // namespace corvane::config_gen
