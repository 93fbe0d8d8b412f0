// The main window's navigation handler: the navigation policy's verdict on each request
// of the web view, and the hand-over of a URL the window does not show to whoever the
// verdict names. Nothing here waits: the opener starts its program and returns, and the
// user's answer to a question comes later.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/main/navigation_policy.h"
#include "corvane/main/system_open.h"
#include "corvane/shell/external_links.h"
#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::main {

// Where handed-over URLs go.
struct LinkTargets {
  // Starts the user's default program for a URL (the browser, the mail program).
  UrlOpener open;
  // The question before another program gets a link, or nullptr when the program has
  // none (then such links go nowhere).
  std::function<corvane::shell::ExternalLinkService*()> external;
  // A link of the program's own scheme, for the page (DeepLinkDelivery::open).
  std::function<void(const corvane::url::Url& url)> deep_link;
};

// Hands `url` over as `handover` says. The browser and the mail program get the URL's
// whole text; a URL for another program is first shown to the user with the name of the
// program the desktop opens its scheme with, and handed over on Open only; when no
// program opens the scheme, the user is told so and nothing else happens.
void hand_over(Handover handover, const corvane::url::Url& url, const LinkTargets& targets);

// judge_navigation with the settings and schemes given, then hand_over of its verdict.
corvane::shell::NavigationHandler make_navigation_handler(
    corvane::config::NavigationSettings settings, std::vector<std::string> own_schemes,
    LinkTargets targets);

}  // namespace corvane::main
