// Which pages the main window may show (the service's own hosts and the sign-in hosts over
// https), and where every other URL goes.
#pragma once

#include <string>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::main {

// True when `url` is a page of the service itself: scheme exactly "https" and a host that
// is the service domain or one of its subdomains (compared as is_navigation_allowed
// compares them). The sign-in hosts are not the service.
bool is_service_page(const corvane::url::Url& url,
                     const corvane::config::NavigationSettings& settings);

// True when the window may navigate to `url`: scheme exactly "https" and a host that is
// the service domain or one of its subdomains, the Apple sign-in host, a subdomain of the
// Apple domain, or the Supabase project host. Hosts are compared exactly, as the URL
// parser writes them; port, credentials, path, query and fragment play no part.
bool is_navigation_allowed(const corvane::url::Url& url,
                           const corvane::config::NavigationSettings& settings);

// True when `url` is a file that the page at `page` built itself and may have the program
// save: a blob: URL whose origin is a page the window may show, or a data: URL while the
// window shows such a page. The window never shows these; it only saves them.
bool is_page_file_allowed(const corvane::url::Url& url, const corvane::url::Url& page,
                          const corvane::config::NavigationSettings& settings);

// Who gets a URL that the window does not show.
enum class Handover {
  none,             // nobody
  browser,          // the default browser: a web URL (http, https)
  default_handler,  // the scheme's default program, without a question (mailto:, tel:)
  ask_user,         // the scheme's default program, once the user has agreed
  deep_link,        // the program's own deep-link delivery (a link of its own scheme)
};

// What becomes of one request of the web view.
struct NavigationVerdict {
  bool go_ahead = false;
  Handover handover = Handover::none;
  bool operator==(const NavigationVerdict&) const = default;
};

// True for a mailto: URL that asks the mail program to attach a file (a query field named
// "attach" or "attachment", in any case): a page could name any file of the user's.
bool names_attachment(const corvane::url::Url& url);

// The navigation policy for one request. The window shows only allowed pages in its top
// frame. What its frames load is the web view's business, judged at the response where
// WebKit names the frame. A URL the window does not show goes, from the top frame only:
// a web URL to the browser, from any road (a link, a script, a redirect, a refresh, a new
// window); a URL of another scheme only on the user's own click (mailto: and tel: to
// their program, a link of one of `own_schemes` to the deep-link delivery, any other
// scheme to its program once the user agrees); and file:, data:, blob:, about:,
// javascript: and view-source: nowhere. A new window is never opened: its web URL goes to
// the browser, allowed or not.
NavigationVerdict judge_navigation(const corvane::shell::NavigationRequest& request,
                                   const corvane::config::NavigationSettings& settings,
                                   const std::vector<std::string>& own_schemes);

}  // namespace corvane::main
