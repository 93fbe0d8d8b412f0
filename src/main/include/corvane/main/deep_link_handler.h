// The deep-link handler: the first URL of each report of the deep-link service reaches the
// page in the main window as the DOM event "deep-link", with the URL's normalised text as
// the event's detail. The program neither interprets the URL nor navigates the window,
// and it reports nothing of its own about a link.
//
// A link reaches the page only while the main window shows a page of the service whose
// load has finished: at once then, and otherwise it is held, in order of arrival, until
// the next load of such a page has finished (right after the program's own load-time
// work). The program holds at most kHeldDeepLinkLimit links, in memory only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/config/app_config.h"
#include "corvane/result.h"
#include "corvane/shell/app.h"
#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::main {

// The script for one report of the deep-link service (JSON text of an array of URL
// strings): the event for the first URL, or nothing when the report is empty or is not an
// array of strings that all parse as absolute URLs.
std::optional<std::string> deep_link_script(std::string_view report);

// How many links wait at most for a page that can take them; when one more comes, the
// oldest is dropped.
inline constexpr std::size_t kHeldDeepLinkLimit = 16;

// The way of the links to the page: whether the main window's page can take one now, and
// the links held until it can.
class DeepLinkDelivery {
 public:
  // Hands the event script of one link to the main window's page.
  using Deliver = std::function<void(const std::string& script)>;

  // `settings` say which pages are the service's (is_service_page).
  DeepLinkDelivery(corvane::config::NavigationSettings settings, Deliver deliver);

  // One report of the deep-link service: the event for its first URL goes to the page now,
  // or the URL is held. A report that deep_link_script refuses does neither.
  void report(std::string_view report);

  // One link of the program's own scheme that the main window's page followed: handed to
  // the page, or held, as a report of it alone would be.
  void open(const corvane::url::Url& url);

  // What the main window's page-load handler is told, after the program's own work for
  // that load. A finished load of a page of the service makes the page ready and hands it
  // the held links, oldest first; any other finished load, a load that starts and a page
  // whose web process has gone make it not ready.
  void page_load(const corvane::url::Url& url, corvane::shell::PageLoadPhase phase);

  bool ready() const { return ready_; }
  // The normalised URLs waiting for the page, oldest first.
  const std::deque<std::string>& held() const { return held_; }

 private:
  void take(std::string url);
  void deliver(const std::string& url) const;

  corvane::config::NavigationSettings settings_;
  Deliver deliver_;
  bool ready_ = false;
  std::deque<std::string> held_;
};

// Subscribes `delivery` to the deep-link service's reports for the rest of the program's
// life.
void register_deep_link_handler(corvane::shell::App& app,
                                std::shared_ptr<DeepLinkDelivery> delivery);

}  // namespace corvane::main
