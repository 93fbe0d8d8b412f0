// The application's compiled-in configuration: identity, the one window, the content
// policy, deep-link schemes, updater endpoints and key, the service host names of the
// flavour it was built for, the embedded assets and the capability declaration. The build
// resolves the declared data in config/ into files embedded in the program (see
// tools/config_gen and cmake/CorvaneConfig.cmake); read_app_config() turns them into these
// structs at start-up. A new setting is added to config/app.json and to that reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/program_place.h"
#include "corvane/result.h"
#include "corvane/semver.h"

namespace corvane::config {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

enum class TitleBarStyle { visible, transparent, overlay };

// Every member is applied by the window shell when it builds the window.
struct WindowEntry {
  std::string label;  // "main"
  std::string url;    // web application URL text
  std::string title;  // "" (the title bar shows no text)
  double width = 0, height = 0, min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true,
       fullscreen = false, maximized = false, focus = true, visible = true, decorations = true,
       incognito = false, zoom_hotkeys = false, devtools = false;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;  // Overlay
  Rgba background;                                         // #0C0A09 opaque
};

// Host names the navigation handler tells apart (own service, Apple sign-in, Supabase).
struct NavigationSettings {
  std::string service_domain, apple_signin_host, apple_domain, supabase_project_host;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the whole minisign public key file text
  // How long a newly installed version may take to show its first page before the
  // previous version is put back.
  double start_limit_seconds = 60;
};

// One file served from inside the program. The bytes stay Brotli-compressed in the
// binary and are decompressed on each request (see assets.h).
struct EmbeddedAsset {
  std::string key;                         // "/index.html"
  std::span<const std::uint8_t> brotli;    // compressed body
  std::string mime;                        // "text/html"
  std::vector<std::string> script_hashes;  // "'sha256-<base64>'" per inline script
};

// One file of the capability declaration, as the build resolved it.
struct DeclaredFile {
  std::string_view name;  // file name, for error messages ("window.json")
  std::string_view text;  // JSON text
};

// The permission catalogue and the capabilities (config/permissions, config/capabilities),
// resolved into the capability table at start-up by the permission check.
struct DeclaredCapabilityData {
  std::vector<DeclaredFile> permission_files;
  std::vector<DeclaredFile> capability_files;
};

struct AppConfig {
  std::string product_name, identifier, version_text;
  std::vector<WindowEntry> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;  // {"corvane"}
  UpdaterSettings updater;
  NavigationSettings navigation;
  std::string installer_download_url;
  std::string dev_ca_pem;  // stand-in build only; empty in release
  // Stand-in build only, empty in release: the environment variable whose whole number
  // of seconds, when set, replaces the back-off of the automatic attempts to reach the
  // page with one wait, so that the end-to-end tests control when attempts come.
  std::string dev_retry_variable;
  std::span<const std::uint8_t> window_icon_rgba;  // 512*512*4 bytes
  std::vector<EmbeddedAsset> assets;
  DeclaredCapabilityData capabilities;
};

// What start-up builds on its construction thread: the configuration plus the values
// parsed from it. Fails (as a value) when a value does not parse.
struct AppContext {
  AppConfig config;
  corvane::Version version;
  // Where the program runs from, set once at start-up.
  corvane::ProgramPlace place;
};

// One file that the build embedded in the program. The names are those of the resolved
// declared data: "app.json" (the application document with the flavour filled in and the
// embedded assets listed), "permissions/<file>", "capabilities/<file>", "assets<key>"
// (Brotli) and "window_icon.rgba".
struct EmbeddedFile {
  std::string_view name;
  std::span<const std::uint8_t> bytes;

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

// The embedded files of the configuration the program is built with. Defined by the
// generated source of the corvane_config_<name> library that is linked in.
std::span<const EmbeddedFile> embedded_files();

// The configuration from the embedded files, nothing parsed yet: fails, naming the key,
// when a setting is missing or has the wrong type or form. The build runs the same reader
// over the files it embeds, so a program never carries data that this refuses.
corvane::Result<AppConfig> read_app_config(std::span<const EmbeddedFile> files);

// Parses the version and the main window's URL and checks the updater endpoints; the
// first value that does not parse or check is the error.
corvane::Result<AppContext> make_app_context(AppConfig config);

// The construction routine of start-up: the embedded configuration, read and parsed.
inline corvane::Result<AppContext> build_app_context() {
  auto config = read_app_config(embedded_files());
  if (!config) return config.error();
  return make_app_context(std::move(*config));
}

// Every updater endpoint must be an https URL; start-up fails otherwise with
// "The configured updater endpoint must use a secure protocol like `https`."
corvane::Status check_updater_endpoints(const UpdaterSettings& settings);

}  // namespace corvane::config
