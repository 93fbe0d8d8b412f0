#include "declared_data.h"

#include <sodium.h>

#include <fstream>
#include <sstream>

namespace corvane::config_gen {
namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Result<nlohmann::json> read_json(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return text.error();
  auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Error{path.string() + ": not valid JSON"};
  return parsed;
}

Result<FlavorValues> resolve_flavor(const nlohmann::json& flavor,
                                    const std::filesystem::path& flavor_path,
                                    const std::filesystem::path& dev_dir,
                                    std::vector<std::filesystem::path>& files_read) {
  if (!flavor.is_object()) return Error{flavor_path.string() + ": expected an object"};
  FlavorValues values;
  for (const auto& [name, value] : flavor.items()) {
    if (value.is_string()) {
      values[name] = value.get<std::string>();
      continue;
    }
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
    if (dev_dir.empty()) return Error{name + " needs the development credentials folder"};
    const auto path = dev_dir / file_name;
    auto contents = read_file(path);
    if (!contents) return contents.error();
    files_read.push_back(path);
    const auto as = value["as"].get<std::string>();
    if (as == "text") {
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
Status fill_json(nlohmann::json& node, const FlavorValues& values) {
  if (node.is_string()) {
    auto filled = fill_placeholders(node.get_ref<const std::string&>(), values,
                                    [](const std::string& v) { return v; });
    if (!filled) return filled.error();
    node = std::move(*filled);
  } else if (node.is_array() || node.is_object()) {
    for (auto& child : node) {
      if (auto status = fill_json(child, values); !status) return status;
    }
  }
  return {};
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Result<DeclaredData> read_declared_data(const std::filesystem::path& data_dir,
                                        const std::string& flavor,
                                        const std::filesystem::path& dev_dir) {
  DeclaredData data;
  const auto app_path = data_dir / "app.json";
  const auto flavor_path = data_dir / "flavors" / (flavor + ".json");
  auto app = read_json(app_path);
  if (!app) return app.error();
  auto flavor_json = read_json(flavor_path);
  if (!flavor_json) return flavor_json.error();
  data.files_read = {app_path, flavor_path};

  auto values = resolve_flavor(*flavor_json, flavor_path, dev_dir, data.files_read);
  if (!values) return values.error();
  data.flavor = std::move(*values);
  data.app = std::move(*app);
  if (auto status = fill_json(data.app, data.flavor); !status) {
    return Error{app_path.string() + ": " + status.error().message};
  }
  return data;
}

}  // namespace corvane::config_gen
