#include "corvane/main/deep_link_handler.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "corvane/main/navigation_policy.h"
#include "corvane/main/script_files.h"
#include "corvane/shell/script_text.h"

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

// The event for a URL the parser has already normalised.
std::string event_script(const std::string& url) {
  // A serialised URL is ASCII; escaping anything else as \u keeps the script ASCII even
  // so, and the replacing error handler means the dump never throws.
  const std::string literal = nlohmann::json(url).dump(-1, ' ', /*ensure_ascii=*/true,
                                                       nlohmann::json::error_handler_t::replace);
  return corvane::shell::filled_script(script_files::kDeepLinkEvent, {literal});
}

}  // namespace

std::optional<std::string> deep_link_script(std::string_view report) {
  const std::optional<std::string> url = first_url(report);
  if (!url) return std::nullopt;
  return event_script(*url);
}

DeepLinkDelivery::DeepLinkDelivery(corvane::config::NavigationSettings settings, Deliver deliver)
    : settings_(std::move(settings)), deliver_(std::move(deliver)) {}

void DeepLinkDelivery::report(std::string_view report) {
  std::optional<std::string> url = first_url(report);
  if (url) take(std::move(*url));
}

void DeepLinkDelivery::open(const corvane::url::Url& url) {
  take(url.href());
}

void DeepLinkDelivery::take(std::string url) {
  if (ready_) {
    deliver(url);
    return;
  }
  if (held_.size() == kHeldDeepLinkLimit) held_.pop_front();
  held_.push_back(std::move(url));
}

void DeepLinkDelivery::page_load(const corvane::url::Url& url,
                                 corvane::shell::PageLoadPhase phase) {
  ready_ = phase == corvane::shell::PageLoadPhase::finished && is_service_page(url, settings_);
  while (ready_ && !held_.empty()) {
    const std::string next = std::move(held_.front());
    held_.pop_front();
    deliver(next);
  }
}

void DeepLinkDelivery::deliver(const std::string& url) const {
  if (deliver_) deliver_(event_script(url));
}

void register_deep_link_handler(corvane::shell::App& app,
                                std::shared_ptr<DeepLinkDelivery> delivery) {
  app.deep_links().on_open_urls(
      [delivery = std::move(delivery)](const std::string& report) { delivery->report(report); });
}

}  // namespace corvane::main
