// Which pages the main window may show: the service's own hosts and the sign-in hosts
// over https. Everything else is handed to the user's default browser.
#pragma once

#include "corvane/config/app_config.h"
#include "corvane/main/system_open.h"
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

// The window's navigation handler: allowed URLs are shown or downloaded; any other URL,
// and every request for a new window, is handed, whole, to `open` (which returns at once;
// its failure is ignored) and cancelled. A file the page built (is_page_file_allowed) is
// downloaded; its navigation goes ahead, since WebKit tells a download-attribute click
// from a load to be shown only later, and a load of it that would be shown is refused
// at its response and handed to `open` like any other refused URL.
corvane::shell::NavigationHandler make_navigation_handler(
    corvane::config::NavigationSettings settings, UrlOpener open);

}  // namespace corvane::main
