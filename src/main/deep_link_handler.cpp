#include "corvane/main/deep_link_handler.h"

#include <nlohmann/json.hpp>

#include "corvane/main/script_files.h"
#include "corvane/shell/script_text.h"
#include "corvane/url/url.h"

namespace corvane::main {
namespace {

// The normalised text of the first URL, or nothing when any element of the report is not
// a string holding an absolute URL.
std::optional<std::string> first_url(std::string_view report) {
  const nlohmann::json urls = nlohmann::json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!urls.is_array()) return std::nullopt;
  std::optional<std::string> first;
  for (const nlohmann::json& element : urls) {
    if (!element.is_string()) return std::nullopt;
    auto url = corvane::url::parse(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    if (!first) first = url->href();
  }
  return first;
}

}  // namespace

std::optional<std::string> deep_link_script(std::string_view report) {
  const std::optional<std::string> url = first_url(report);
  if (!url) return std::nullopt;
  // A serialised URL is ASCII; escaping anything else as \u keeps the script ASCII even
  // so, and the replacing error handler means the dump never throws.
  const std::string literal = nlohmann::json(*url).dump(-1, ' ', /*ensure_ascii=*/true,
                                                        nlohmann::json::error_handler_t::replace);
  return corvane::shell::filled_script(script_files::kDeepLinkEvent, {literal});
}

corvane::Status register_deep_link_handler(corvane::shell::App& app,
                                           corvane::shell::Window& main_window) {
  auto* deep_links = corvane::shell::find_service<corvane::shell::DeepLinkService>(app);
  if (deep_links == nullptr) return corvane::make_error("the deep-link service is not registered");
  deep_links->on_open_urls(
      [&app, window = &main_window, label = main_window.label()](const std::string& report) {
        const std::optional<std::string> script = deep_link_script(report);
        if (!script) return;
        // The window may have closed while the program ends with it; the link is lost then.
        if (app.window(label) != window) return;
        window->evaluate_script(*script);
      });
  return {};
}

}  // namespace corvane::main
