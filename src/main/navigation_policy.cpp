#include "corvane/main/navigation_policy.h"

#include <string>
#include <string_view>
#include <utility>

#include "corvane/https_endpoint.h"

namespace corvane::main {
namespace {

bool is_subdomain_of(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool is_service_page(const corvane::url::Url& url,
                     const corvane::config::NavigationSettings& settings) {
  const std::string host = url.has_host() ? url.hostname() : std::string();
  return corvane::is_https(url.scheme()) &&
         (host == settings.service_domain || is_subdomain_of(host, settings.service_domain));
}

bool is_navigation_allowed(const corvane::url::Url& url,
                           const corvane::config::NavigationSettings& settings) {
  if (is_service_page(url, settings)) return true;
  const std::string host = url.has_host() ? url.hostname() : std::string();
  const bool sign_in_host = host == settings.apple_signin_host ||
                            is_subdomain_of(host, settings.apple_domain) ||
                            host == settings.supabase_project_host;
  return corvane::is_https(url.scheme()) && sign_in_host;
}

bool is_page_file_allowed(const corvane::url::Url& url, const corvane::url::Url& page,
                          const corvane::config::NavigationSettings& settings) {
  if (url.scheme() == "data") return is_navigation_allowed(page, settings);
  if (url.scheme() != "blob") return false;
  // A blob: URL names the origin whose document made it: "blob:https://host/<id>".
  auto maker = corvane::url::parse(url.pathname_view());
  return maker.ok() && is_navigation_allowed(*maker, settings);
}

corvane::shell::NavigationHandler make_navigation_handler(
    corvane::config::NavigationSettings settings, UrlOpener open) {
  return [settings = std::move(settings), open = std::move(open)](
             const corvane::url::Url& url, corvane::shell::NavigationKind kind,
             const corvane::url::Url& page) {
    using corvane::shell::NavigationKind;
    switch (kind) {
      case NavigationKind::show:
      case NavigationKind::download:
        if (is_navigation_allowed(url, settings) || is_page_file_allowed(url, page, settings))
          return true;
        break;
      case NavigationKind::response:
        if (is_navigation_allowed(url, settings)) return true;
        break;
      case NavigationKind::new_window:
        // The program has one window: a page that asks for another one gets the browser,
        // allowed or not, so that a click never does nothing and the window keeps its page.
        break;
    }
    // Whether the browser could take it or not, the window never shows the URL, and the
    // program never downloads what the window could not show.
    open(url.href(), {});
    return false;
  };
}

}  // namespace corvane::main
