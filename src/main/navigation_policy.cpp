#include "corvane/main/navigation_policy.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "corvane/https_endpoint.h"

namespace corvane::main {
namespace {

using corvane::shell::NavigationFrame;
using corvane::shell::NavigationKind;

bool is_subdomain_of(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool is_web(const corvane::url::Url& url) {
  return url.scheme() == "https" || url.scheme() == "http";
}

// Schemes that no program is ever handed from a page: the user's files, the page's own
// data, the web view's own pages and script.
bool never_handed_over(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kSchemes = {"file",  "data",       "blob",
                                                        "about", "javascript", "view-source"};
  return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

// Documents that frames of a page make for themselves (an empty frame, a frame's srcdoc).
bool is_frame_document(const corvane::url::Url& url) {
  return url.href() == "about:blank" || url.href() == "about:srcdoc";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Where a URL that the window does not show goes from the user's click in the top frame.
Handover clicked_link(const corvane::url::Url& url, const std::vector<std::string>& own_schemes) {
  const std::string_view scheme = url.scheme();
  if (is_web(url)) return Handover::browser;
  if (never_handed_over(scheme)) return Handover::none;
  if (std::find(own_schemes.begin(), own_schemes.end(), scheme) != own_schemes.end()) {
    return Handover::deep_link;
  }
  if (scheme == "mailto") return names_attachment(url) ? Handover::none : Handover::default_handler;
  if (scheme == "tel") return Handover::default_handler;
  return Handover::ask_user;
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

bool names_attachment(const corvane::url::Url& url) {
  if (url.scheme() != "mailto") return false;
  const std::optional<std::string_view> query = url.query();
  if (!query) return false;
  std::string_view rest = *query;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('&'), rest.size());
    const std::string_view field = rest.substr(0, end);
    const std::string name = corvane::url::percent_decode(field.substr(0, field.find('=')));
    if (equals_ignoring_case(name, "attach") || equals_ignoring_case(name, "attachment")) {
      return true;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

NavigationVerdict judge_navigation(const corvane::shell::NavigationRequest& request,
                                   const corvane::config::NavigationSettings& settings,
                                   const std::vector<std::string>& own_schemes) {
  const corvane::url::Url& url = request.url;
  const bool allowed = is_navigation_allowed(url, settings);
  switch (request.kind) {
    case NavigationKind::show:
      if (allowed) return {true};
      // A server sends a frame on only to another web page: its answer says which frame.
      if (request.redirect) return {is_web(url)};
      if (is_page_file_allowed(url, request.page, settings)) return {true};
      if (request.frame == NavigationFrame::top) {
        return {false, request.user_click ? clicked_link(url, own_schemes) : Handover::none};
      }
      // Perhaps a sub-frame's: web pages, and the documents frames make themselves, go on
      // to their answer, which WebKit says the frame of. Nothing else is a frame's to
      // hand over.
      return {is_web(url) || is_frame_document(url) || url.scheme() == "data" ||
              url.scheme() == "blob"};
    case NavigationKind::new_window:
      // The program has one window: a page that asks for another one gets the browser,
      // allowed or not, so that a click never does nothing and the window keeps its page.
      if (is_web(url)) return {false, Handover::browser};
      return {false, request.user_click ? clicked_link(url, own_schemes) : Handover::none};
    case NavigationKind::download:
      if (allowed || is_page_file_allowed(url, request.page, settings)) return {true};
      // The program never downloads what the window could not show.
      return {false, is_web(url) ? Handover::browser : Handover::none};
    case NavigationKind::response:
      if (allowed || request.frame == NavigationFrame::sub) return {true};
      return {false, is_web(url) ? Handover::browser : Handover::none};
    case NavigationKind::failed:
      // Not a page of the window's: the window keeps what it shows, and a web page that
      // could not even be reached goes to the browser, which says why.
      if (!allowed) return {true, is_web(url) ? Handover::browser : Handover::none};
      return {false};
  }
  return {false};
}

}  // namespace corvane::main
