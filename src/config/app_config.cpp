// Building the application context from the compiled-in values: the parts that can fail
// are parsed here, on the context construction thread, so that a bad value ends start-up
// instead of surfacing later in the window or the updater.
#include "corvane/config/app_config.h"

#include <utility>

#include "corvane/https_endpoint.h"
#include "corvane/url/url.h"

namespace corvane::config {

Status check_updater_endpoints(const UpdaterSettings& settings) {
  for (const auto& endpoint : settings.endpoints) {
    auto url = url::parse(endpoint);
    if (!url) return url.error();
    if (auto secure = require_https_endpoint(url->scheme()); !secure) return secure;
  }
  return {};
}

Result<AppContext> make_app_context(AppConfig config) {
  auto version = Version::parse(config.version_text);
  if (!version) {
    return Error{"The configured version `" + config.version_text +
                 "` is not a semantic version: " + version.error().message};
  }
  if (config.windows.empty()) return Error{"The configuration has no window entry."};
  // Every window entry's URL must parse.
  for (const auto& window : config.windows) {
    auto parsed = url::parse(window.url);
    if (!parsed) {
      return Error{"The URL `" + window.url + "` of window `" + window.label +
                   "` does not parse: " + parsed.error().message};
    }
  }
  if (auto status = check_updater_endpoints(config.updater); !status) return status.error();
  return AppContext{std::move(config), std::move(*version), {}};
}

}  // namespace corvane::config
