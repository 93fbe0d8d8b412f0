// The application's compiled-in configuration: identity, the one window, the content
// policy, deep-link schemes, updater endpoints and key, the service host names of the
// flavour it was built for, and the embedded assets. The values are generated at build
// time from the declared data in config/ (see cmake/CorvaneConfig.cmake); this header is
// what the program codes against.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corvane/result.h"
#include "corvane/semver.h"
#include "corvane/url/url.h"

namespace corvane::config {

struct Rgba {
  std::uint8_t r, g, b, a;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowEntry {
  std::string label;  // "main"
  std::string url;    // web application URL text
  std::string title;  // "" (the title bar shows no text)
  double width, height, min_width, min_height;
  bool resizable, maximizable, minimizable, closable, fullscreen, maximized, focus, visible,
      decorations, hidden_title, shadow, incognito, zoom_hotkeys, devtools;
  TitleBarStyle title_bar_style;  // Overlay
  Rgba background;                // #0C0A09 opaque
};

// Host names the navigation handler tells apart (own service, Apple sign-in, Supabase).
struct NavigationSettings {
  std::string service_domain, apple_signin_host, apple_domain, supabase_project_host;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the whole minisign public key file text
};

// One file served from inside the program. The bytes stay Brotli-compressed in the
// binary and are decompressed on each request (see assets.h).
struct EmbeddedAsset {
  std::string key;                         // "/index.html"
  std::span<const std::uint8_t> brotli;    // compressed body
  std::string mime;                        // "text/html"
  std::vector<std::string> script_hashes;  // "'sha256-<base64>'" per inline script
};

struct AppConfig {
  std::string product_name, identifier, package_name, version_text;
  std::vector<WindowEntry> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;  // {"corvane"}
  UpdaterSettings updater;
  NavigationSettings navigation;
  std::string installer_download_url, service_api_origin;
  std::string dev_ca_pem;                          // stand-in build only; empty in release
  std::span<const std::uint8_t> window_icon_rgba;  // 512*512*4 bytes
  std::vector<EmbeddedAsset> assets;
  // capability declaration: added later by the permissions work
};

// What start-up builds on its construction thread: the configuration plus the values
// parsed from it. Fails (as a value) when a value does not parse.
struct AppContext {
  AppConfig config;
  corvane::Version version;
  corvane::url::Url web_app_url;
};

// The generated construction routine: make_app_context(generated_app_config()).
// Defined by the generated source of each corvane_config_<name> library.
corvane::Result<AppContext> build_app_context();

// The configuration values exactly as declared, nothing parsed yet. Also generated.
AppConfig generated_app_config();

// Parses the version and the main window's URL and checks the updater endpoints; the
// first value that does not parse or check is the error.
corvane::Result<AppContext> make_app_context(AppConfig config);

// Every updater endpoint must be an https URL; start-up fails otherwise with
// "The configured updater endpoint must use a secure protocol like `https`."
corvane::Status check_updater_endpoints(const UpdaterSettings& settings);

}  // namespace corvane::config
