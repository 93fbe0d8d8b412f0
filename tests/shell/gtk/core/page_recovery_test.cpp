// The window's decisions for a page it cannot show, without a display: which load errors
// get the program's page and which show nothing, the page's addresses, the retry
// schedule, the reload after an end of the web process, and the embedded page that
// carries a sentence for every reason.
#include "corvane/shell/gtk/core/page_recovery.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/config/assets.h"
#include "corvane/program_origin/program_origin.h"
#include "corvane/program_origin/serve.h"

namespace corvane::shell {
namespace {

using std::chrono::seconds;
namespace e = load_errors;
using D = LoadErrorDomain;

// Kept by hand: a reason added to the enum is checked for its address and its sentence only once
// it is listed here.
constexpr FailureReason kAllReasons[] = {
    FailureReason::offline,     FailureReason::name_not_resolved, FailureReason::refused,
    FailureReason::interrupted, FailureReason::timed_out,         FailureReason::certificate,
    FailureReason::failed,      FailureReason::stopped,
};

TEST(FailureReason, WhichFailedLoadsGetTheProgramsPage) {
  struct Case {
    const char* what;
    LoadError error;
    std::optional<FailureReason> expected;  // nullopt: nothing is shown
  };
  // An empty `{}` in the last column is nullopt. The domain alone is not enough to decide: in the
  // network domain a cancelled load shows nothing while 300 and 399 show the page, and in the I/O
  // and TLS domains single codes have reasons of their own, with `failed` for the rest.
  const Case cases[] = {
      // Loads stopped on purpose show nothing.
      {"cancelled by a newer navigation", {D::network, e::kNetworkCancelled}, {}},
      {"response became a download (interrupted by policy change)", {D::policy, 102}, {}},
      {"navigation refused by the policy", {D::policy, 101}, {}},
      {"type the view cannot show", {D::policy, 100}, {}},
      {"restricted port", {D::policy, 103}, {}},
      {"media handed to a player", {D::plugin, 204}, {}},
      {"download error", {D::download, 400}, {}},
      {"I/O cancelled", {D::io, e::kIoCancelled}, {}},
      // The service cannot be reached, each with its reason.
      {"connection refused", {D::io, e::kIoConnectionRefused}, FailureReason::refused},
      {"network unreachable", {D::io, e::kIoNetworkUnreachable}, FailureReason::offline},
      {"host unreachable", {D::io, e::kIoHostUnreachable}, FailureReason::offline},
      {"timed out", {D::io, e::kIoTimedOut}, FailureReason::timed_out},
      {"connection closed or reset", {D::io, e::kIoConnectionClosed}, FailureReason::interrupted},
      {"not connected", {D::io, e::kIoNotConnected}, FailureReason::interrupted},
      {"other I/O failure", {D::io, 0}, FailureReason::failed},
      {"name not found", {D::resolver, 0}, FailureReason::name_not_resolved},
      {"name look-up failed for now", {D::resolver, 1}, FailureReason::name_not_resolved},
      {"resolver internal error", {D::resolver, 2}, FailureReason::name_not_resolved},
      {"untrusted certificate", {D::tls, e::kTlsBadCertificate}, FailureReason::certificate},
      {"reset during the handshake", {D::tls, e::kTlsNotTls}, FailureReason::interrupted},
      {"closed during the handshake", {D::tls, e::kTlsEof}, FailureReason::interrupted},
      {"handshake failed", {D::tls, 4}, FailureReason::failed},
      {"web view transport failure", {D::network, 300}, FailureReason::failed},
      {"web view generic failure", {D::network, 399}, FailureReason::failed},
      {"HTTP library error", {D::other, 3}, FailureReason::failed},
      {"unknown domain", {D::other, 0}, FailureReason::failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_reason(c.error), c.expected) << c.what;
  }
}

TEST(FailurePage, EveryReasonHasItsOwnAddressOnTheProgramOrigin) {
  std::vector<std::string> keys;
  for (const FailureReason reason : kAllReasons) {
    const std::string address = failure_page_url(reason, "0f1e");
    SCOPED_TRACE(address);
    auto url = url::parse(address);
    ASSERT_TRUE(url.ok());
    EXPECT_TRUE(program_origin::is_program_origin(*url));
    // The address the program builds has to be recognised by the function that later judges
    // navigations, or the program's page would be taken for a foreign one.
    EXPECT_EQ(failure_page_request(*url), FailurePageRequest::page);
    EXPECT_EQ(url->search(), "?reason=" + std::string(reason_key(reason)) + "&token=0f1e");
    // Compares with the keys of all earlier reasons, so two reasons sharing one key fail at the
    // second.
    for (const auto& key : keys) EXPECT_NE(key, reason_key(reason));
    keys.emplace_back(reason_key(reason));
  }
}

TEST(FailurePage, AddressesThatAreThePageOrItsButton) {
  struct Case {
    const char* address;
    FailurePageRequest expected;
  };
  // Query and fragment do not matter, but scheme, host and path must all match. The form with a
  // bare `?` is what a browser requests when a GET form without fields is submitted.
  const Case cases[] = {
      {"corvane-app://localhost/unavailable.html", FailurePageRequest::page},
      {"corvane-app://localhost/unavailable.html?reason=x#top", FailurePageRequest::page},
      {"corvane-app://localhost/try-again?", FailurePageRequest::try_again},
      {"corvane-app://localhost/try-again", FailurePageRequest::try_again},
      // The program origin's other page, other origins and other paths are not.
      {"corvane-app://localhost/", FailurePageRequest::none},
      {"corvane-app://localhost/index.html", FailurePageRequest::none},
      {"corvane-app://localhost/unavailable", FailurePageRequest::none},
      {"corvane-app://other/unavailable.html", FailurePageRequest::none},
      {"https://corvane.test/unavailable.html", FailurePageRequest::none},
      {"https://localhost/try-again", FailurePageRequest::none},
  };
  for (const Case& c : cases) {
    auto url = url::parse(c.address);
    ASSERT_TRUE(url.ok()) << c.address;
    EXPECT_EQ(failure_page_request(*url), c.expected) << c.address;
  }
}

TEST(RetryDelay, AFewSecondsDoublingToAMinute) {
  // The delay is 3 s doubled for each failure after the first: the fifth gives 3 * 16 = 48 s, and
  // the sixth would give 96 s but is held at 60 s. Zero failures count as one. The UINT_MAX row
  // makes sure that a huge count does not overflow the doubling into a short delay.
  const std::vector<std::pair<unsigned, seconds>> table = {
      {0, seconds(3)},   {1, seconds(3)},         {2, seconds(6)},  {3, seconds(12)},
      {4, seconds(24)},  {5, seconds(48)},        {6, seconds(60)}, {7, seconds(60)},
      {40, seconds(60)}, {UINT_MAX, seconds(60)},
  };
  for (const auto& [failures, delay] : table) {
    EXPECT_EQ(retry_delay(failures), delay) << failures << " failures";
  }
}

TEST(ProcessEndRecovery, ReloadsUnlessItReloadedLessThanAMinuteAgo) {
  using Clock = ProcessEndRecovery::Clock;
  // In a step with `try_again` set, `reload` is not looked at, since reloaded() gives no decision.
  struct Step {
    int at;          // seconds from the start
    bool try_again;  // the user pressed "Try again" (a reload) instead of an end
    bool reload;     // for an end: reload (true) or show the program's page (false)
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The minute runs from the last reload and not from the last end. With a reload at 0, the end at
  // 59 shows the page, yet the one at 61 reloads although only 2 s have passed since. Try again
  // counts as a reload: after one at 100, an end at 150 is 50 s later and shows the page, and one
  // at 161 reloads. Exactly 60 s is enough.
  const std::vector<Case> cases = {
      {"a first end reloads", {{0, false, true}}},
      {"a second end soon after shows the page", {{0, false, true}, {30, false, false}}},
      {"a second end a minute later reloads", {{0, false, true}, {60, false, true}}},
      {"ends a minute apart keep reloading",
       {{0, false, true}, {61, false, true}, {130, false, true}, {150, false, false}}},
      {"showing the page is no reload: a later end still counts from the reload",
       {{0, false, true}, {59, false, false}, {61, false, true}}},
      {"an end soon after Try again shows the page again",
       {{0, false, true}, {10, false, false}, {100, true, false}, {150, false, false}}},
      {"an end long after Try again reloads",
       {{0, false, true}, {10, false, false}, {100, true, false}, {161, false, true}}},
  };
  for (const Case& c : cases) {
    ProcessEndRecovery recovery;
    // This is the clock's epoch, and a first end at that moment must reload, so "never reloaded"
    // may not be mistaken for "reloaded at time zero".
    const Clock::time_point start{};
    for (const Step& step : c.steps) {
      const auto now = start + seconds(step.at);
      if (step.try_again) {
        recovery.reloaded(now);
        continue;
      }
      EXPECT_EQ(recovery.reload_after_end(now), step.reload) << c.what << ", at " << step.at;
    }
  }
}

// The embedded page: served at its address with its own script allowed by hash, a
// sentence for every reason, a drag region, and a button whose address is "Try again".
TEST(FailurePage, TheEmbeddedPageSaysEveryReason) {
  auto context = config::build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  const config::AppConfig& config = context->config;
  auto address = url::parse(failure_page_url(FailureReason::refused, "t"));
  ASSERT_TRUE(address.ok());

  // pathname() leaves out the query, so one embedded file serves every reason; reason and token
  // matter only in the address.
  auto served = program_origin::serve(config, address->pathname());
  ASSERT_TRUE(served.ok()) << served.error().message;
  const std::string& page = served->body;
  const config::EmbeddedAsset* asset = config::find_asset(config.assets, address->pathname());
  ASSERT_NE(asset, nullptr);
  // The page has a single script hash, and the header must carry it. The content security policy
  // runs an inline script only if its hash matches, so a stale hash would leave the page without
  // its script.
  ASSERT_EQ(asset->script_hashes.size(), 1u);
  ASSERT_EQ(served->headers.size(), 1u);
  EXPECT_NE(served->headers[0].second.find("script-src 'self' " + asset->script_hashes[0]),
            std::string::npos);

  for (const FailureReason reason : kAllReasons) {
    // The markers are built from the same reason_key as the address, which ties the page's
    // sentences to the `reason` in its query.
    const std::string marker = "data-reason=\"" + std::string(reason_key(reason)) + "\"";
    EXPECT_NE(page.find(marker), std::string::npos) << marker;
  }
  EXPECT_NE(page.find("<body data-drag-region>"), std::string::npos);
  EXPECT_NE(page.find(">Try again</button>"), std::string::npos);

  const auto action = page.find("<form action=\"");
  ASSERT_NE(action, std::string::npos);
  // 14 is the length of `<form action="`, so the text taken runs from just after the opening quote
  // to the next one.
  const std::string target = page.substr(action + 14, page.find('"', action + 14) - (action + 14));
  // Resolved against the page's own address, as a browser does, so a relative action in the markup
  // works too.
  auto pressed = url::parse(target, &*address);
  ASSERT_TRUE(pressed.ok());
  EXPECT_EQ(failure_page_request(*pressed), FailurePageRequest::try_again) << pressed->href();
}

}  // namespace
}  // namespace corvane::shell
