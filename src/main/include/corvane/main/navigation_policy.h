// Which pages the main window may show: the service's own hosts and the sign-in hosts
// over https. Everything else is handed to the user's default browser.
#pragma once

#include "corvane/config/app_config.h"
#include "corvane/main/system_open.h"
#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::main {

// True when the window may navigate to `url`: scheme exactly "https" and a host that is
// the service domain or one of its subdomains, the Apple sign-in host, a subdomain of the
// Apple domain, or the Supabase project host. Hosts are compared exactly, as the URL
// parser writes them; port, credentials, path, query and fragment play no part.
bool is_navigation_allowed(const corvane::url::Url& url,
                           const corvane::config::NavigationSettings& settings);

// The window's navigation handler: allowed URLs are shown or downloaded; any other URL,
// and every request for a new window, is handed, whole, to `open` (waiting for it,
// ignoring its failure) and cancelled.
corvane::shell::NavigationHandler make_navigation_handler(
    corvane::config::NavigationSettings settings, UrlOpener open);

}  // namespace corvane::main
