// The one reader of the application configuration: the embedded "app.json" (config/app.json
// as the build resolved it) into AppConfig, with the embedded assets, the window icon and
// the capability declaration beside it. The build runs it over the files it embeds, so a
// setting of the wrong type fails the build with the message below; at start-up it meets
// only data that it has read before.
//
// Settings of config/app.json that the program does not carry:
//   - "authors", "description", "packageName": package metadata that nothing in the
//     program shows;
//   - "serviceApiOrigin": the service's API, which only the content security policy
//     names (the build puts it there);
//   - "bundle": the icon files for making the bundle; the build embeds the window icon;
//   - "assets": the web-asset folder, which the build turns into "embeddedAssets".
// A window entry holds only settings that the window shell applies. Left out of it, as the
// GTK shell has nothing that matches them (README, "Configuration"):
//   - "createAtStart": the setup step creates the main window, the shell never does;
//   - "hiddenTitle": no title text is drawn over the page (the overlay title bar has
//     none), and a system title bar is the window manager's to draw;
//   - "shadow": GTK 3 has no switch for a window's shadow; the window manager draws it.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "corvane/config/app_config.h"

namespace corvane::config {
namespace {

using nlohmann::json;

constexpr std::string_view kAppDocument = "app.json";
constexpr std::string_view kWindowIcon = "window_icon.rgba";
constexpr std::string_view kAssetPrefix = "assets";
constexpr std::string_view kPermissionPrefix = "permissions/";
constexpr std::string_view kCapabilityPrefix = "capabilities/";

// Reads the members of one JSON object; the first fault is kept and names the setting by
// its path in the document ("windows[0].minWidth").
class ObjectReader {
 public:
  ObjectReader(const json& object, std::string path, std::optional<Error>& fault)
      : object_(object), path_(std::move(path)), fault_(fault) {
    if (!object_.is_object()) fail(path_.empty() ? "the document" : "`" + path_ + "`", "an object");
  }

  const json* member(std::string_view key) {
    if (fault_ || !object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end()) {
      fault_ = Error{std::string(kAppDocument) + ": missing `" + path(key) + "`"};
      return nullptr;
    }
    return &*it;
  }

  ObjectReader object(std::string_view key) {
    const json* value = member(key);
    return ObjectReader(value != nullptr ? *value : kEmptyObject, path(key), fault_);
  }

  void read(std::string_view key, std::string& out) {
    read_as(key, out, &json::is_string, "a text");
  }
  void read(std::string_view key, double& out) { read_as(key, out, &json::is_number, "a number"); }
  void read(std::string_view key, bool& out) {
    read_as(key, out, &json::is_boolean, "true or false");
  }

  void read(std::string_view key, std::vector<std::string>& out) {
    const json* value = member(key);
    if (value == nullptr) return;
    const bool texts =
        value->is_array() &&
        std::all_of(value->begin(), value->end(), [](const json& v) { return v.is_string(); });
    if (!texts) return fail_setting(key, "a list of texts");
    out.clear();
    for (const auto& item : *value) out.push_back(item.get<std::string>());
  }

  // Each element of the list under `key`, read by `element(reader of the element)`.
  template <typename Element>
  void each(std::string_view key, Element element) {
    const json* value = member(key);
    if (value == nullptr) return;
    if (!value->is_array()) return fail_setting(key, "a list");
    for (std::size_t i = 0; i < value->size() && !fault_; ++i) {
      ObjectReader item((*value)[i], path(key) + "[" + std::to_string(i) + "]", fault_);
      element(item);
    }
  }

  template <typename T>
  void read_as(std::string_view key, T& out, bool (json::*has_type)() const noexcept,
               const char* expected) {
    const json* value = member(key);
    if (value == nullptr) return;
    if (((*value).*has_type)()) {
      out = value->get<T>();
    } else {
      fail_setting(key, expected);
    }
  }

  void fail(const std::string& what, const std::string& expected) {
    if (!fault_) fault_ = Error{std::string(kAppDocument) + ": " + what + " must be " + expected};
  }
  void fail_setting(std::string_view key, const std::string& expected) {
    fail("`" + path(key) + "`", expected);
  }

 private:
  std::string path(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }

  static inline const json kEmptyObject = json::object();
  const json& object_;
  std::string path_;
  std::optional<Error>& fault_;
};

std::optional<TitleBarStyle> title_bar_style(std::string_view text) {
  if (text == "visible") return TitleBarStyle::visible;
  if (text == "transparent") return TitleBarStyle::transparent;
  if (text == "overlay") return TitleBarStyle::overlay;
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" (opaque) or "#RRGGBBAA".
std::optional<Rgba> colour(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  std::uint8_t channels[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

void read_window(ObjectReader& w, WindowEntry& entry) {
  w.read("label", entry.label);
  w.read("url", entry.url);
  w.read("title", entry.title);
  w.read("width", entry.width);
  w.read("height", entry.height);
  w.read("minWidth", entry.min_width);
  w.read("minHeight", entry.min_height);
  w.read("resizable", entry.resizable);
  w.read("maximizable", entry.maximizable);
  w.read("minimizable", entry.minimizable);
  w.read("closable", entry.closable);
  w.read("fullscreen", entry.fullscreen);
  w.read("maximized", entry.maximized);
  w.read("focus", entry.focus);
  w.read("visible", entry.visible);
  w.read("decorations", entry.decorations);
  w.read("incognito", entry.incognito);
  w.read("zoomHotkeys", entry.zoom_hotkeys);
  w.read("devtools", entry.devtools);
  std::string style, background;
  w.read("titleBarStyle", style);
  w.read("backgroundColor", background);
  if (const auto parsed = title_bar_style(style)) {
    entry.title_bar_style = *parsed;
  } else {
    w.fail_setting("titleBarStyle", "visible, transparent or overlay");
  }
  if (const auto parsed = colour(background)) {
    entry.background = *parsed;
  } else {
    w.fail_setting("backgroundColor", "#RRGGBB or #RRGGBBAA");
  }
}

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view name) {
  for (const auto& file : files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

}  // namespace

Result<AppConfig> read_app_config(std::span<const EmbeddedFile> files) {
  const EmbeddedFile* document = find_file(files, kAppDocument);
  if (document == nullptr) return Error{"the configuration has no " + std::string(kAppDocument)};
  const json root = json::parse(document->text(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Error{std::string(kAppDocument) + ": not valid JSON"};

  AppConfig config;
  std::optional<Error> fault;
  ObjectReader app(root, "", fault);
  app.read("productName", config.product_name);
  app.read("identifier", config.identifier);
  app.read("version", config.version_text);
  app.each("windows", [&](ObjectReader& w) { read_window(w, config.windows.emplace_back()); });
  auto security = app.object("security");
  security.read("contentSecurityPolicy", config.content_security_policy);
  bool hashes_in_policy = true;
  security.read("addEmbeddedHashesToPolicy", hashes_in_policy);
  app.object("deepLink").read("schemes", config.deep_link_schemes);
  auto updater = app.object("updater");
  updater.read("endpoints", config.updater.endpoints);
  updater.read("pubkey", config.updater.pubkey);
  updater.read("startLimitSeconds", config.updater.start_limit_seconds);
  auto navigation = app.object("navigation");
  navigation.read("serviceDomain", config.navigation.service_domain);
  navigation.read("appleSigninHost", config.navigation.apple_signin_host);
  navigation.read("appleDomain", config.navigation.apple_domain);
  navigation.read("supabaseProjectHost", config.navigation.supabase_project_host);
  app.read("installerDownloadUrl", config.installer_download_url);
  app.read("devCaPem", config.dev_ca_pem);
  app.read("devRetryVariable", config.dev_retry_variable);
  app.each("embeddedAssets", [&](ObjectReader& a) {
    EmbeddedAsset& asset = config.assets.emplace_back();
    a.read("key", asset.key);
    a.read("mime", asset.mime);
    a.read("scriptHashes", asset.script_hashes);
    // The hashes belong in the policy header only where the configuration lets them in.
    if (!hashes_in_policy) asset.script_hashes.clear();
    const EmbeddedFile* bytes = find_file(files, std::string(kAssetPrefix) + asset.key);
    if (bytes != nullptr) {
      asset.brotli = bytes->bytes;
    } else if (!fault) {
      fault = Error{"the configuration has no bytes for the embedded asset `" + asset.key + "`"};
    }
  });
  if (fault) return *fault;

  if (const EmbeddedFile* icon = find_file(files, kWindowIcon))
    config.window_icon_rgba = icon->bytes;
  for (const auto& file : files) {
    if (file.name.starts_with(kPermissionPrefix)) {
      config.capabilities.permission_files.push_back(
          {file.name.substr(kPermissionPrefix.size()), file.text()});
    } else if (file.name.starts_with(kCapabilityPrefix)) {
      config.capabilities.capability_files.push_back(
          {file.name.substr(kCapabilityPrefix.size()), file.text()});
    }
  }
  return config;
}

}  // namespace corvane::config
