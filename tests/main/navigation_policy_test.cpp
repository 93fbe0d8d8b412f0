#include "corvane/main/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/main/link_handover.h"

namespace corvane::main {
namespace {

corvane::config::NavigationSettings settings() {
  return {"corvane.test", "appleid.apple.test", "apple.test", "project.supabase.test"};
}

struct NavigationCase {
  const char* url;
  bool allowed;
};

class NavigationPolicy : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationPolicy, DecidesByHostAndScheme) {
  auto url = corvane::url::parse(GetParam().url);
  ASSERT_TRUE(url.ok()) << GetParam().url;
  EXPECT_EQ(is_navigation_allowed(*url, settings()), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, NavigationPolicy,
    ::testing::Values(
        // The service and its subdomains, over https only.
        NavigationCase{"https://corvane.test/app", true},
        NavigationCase{"https://app.corvane.test/anything?x=1#y", true},
        NavigationCase{"https://deep.app.corvane.test/", true},
        NavigationCase{"http://corvane.test/app", false},
        NavigationCase{"http://app.corvane.test/", false},
        NavigationCase{"wss://corvane.test/", false},
        // The parser lower-cases hosts before they are compared.
        NavigationCase{"https://APP.Corvane.TEST/", true},
        // The port plays no part.
        NavigationCase{"https://corvane.test:8443/app", true},
        NavigationCase{"https://app.corvane.test:443/", true},
        // Credentials play no part; what counts is the host after them.
        NavigationCase{"https://user:pw@corvane.test/", true},
        NavigationCase{"https://corvane.test@example.test/", false},
        // Hosts that merely contain the service domain.
        NavigationCase{"https://corvane.test.evil.test/", false},
        NavigationCase{"https://evilcorvane.test/", false},
        NavigationCase{"https://corvane.test./", false},
        NavigationCase{"https://example.test/corvane.test", false},
        NavigationCase{"https://example.test/?q=corvane.test", false},
        NavigationCase{"https://example.test/#corvane.test", false},
        // Apple: the sign-in host and any subdomain of the Apple domain, not the bare one.
        NavigationCase{"https://appleid.apple.test/auth/authorize", true},
        NavigationCase{"https://www.apple.test/", true},
        NavigationCase{"https://apple.test/", false},
        NavigationCase{"http://appleid.apple.test/", false},
        NavigationCase{"https://notapple.test/", false},
        // Supabase: the project host only.
        NavigationCase{"https://project.supabase.test/auth/v1/authorize", true},
        NavigationCase{"https://other.supabase.test/", false},
        NavigationCase{"https://supabase.test/", false},
        NavigationCase{"https://x.project.supabase.test/", false},
        // URLs without a host.
        NavigationCase{"data:text/html,corvane.test", false}, NavigationCase{"about:blank", false},
        NavigationCase{"file:///corvane.test", false},
        NavigationCase{"mailto:someone@corvane.test", false},
        NavigationCase{"https://127.0.0.1/", false}));

// The service's own pages are the allowed pages of the service domain only: the same
// comparison, without the sign-in hosts.
TEST(ServicePage, IsTheServiceDomainAndItsSubdomainsOverHttps) {
  const NavigationCase cases[] = {
      {"https://corvane.test/app", true},
      {"https://app.corvane.test/anything?x=1#y", true},
      {"https://APP.Corvane.TEST:8443/", true},
      {"https://user:pw@corvane.test/", true},
      {"http://corvane.test/app", false},
      {"wss://corvane.test/", false},
      {"https://corvane.test.evil.test/", false},
      {"https://evilcorvane.test/", false},
      {"https://corvane.test./", false},
      {"https://corvane.test@example.test/", false},
      {"https://appleid.apple.test/auth/authorize", false},
      {"https://www.apple.test/", false},
      {"https://project.supabase.test/auth/v1/authorize", false},
      {"corvane-app://localhost/failure.html", false},
      {"about:blank", false},
      {"data:text/html,corvane.test", false},
  };
  for (const NavigationCase& c : cases) {
    auto url = corvane::url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(is_service_page(*url, settings()), c.allowed) << c.url;
    // Every page of the service is one the window may show.
    if (c.allowed) {
      EXPECT_TRUE(is_navigation_allowed(*url, settings())) << c.url;
    }
  }
}

struct PageFileCase {
  const char* url;
  const char* page;
  bool allowed;
};

class PageFiles : public ::testing::TestWithParam<PageFileCase> {};

TEST_P(PageFiles, AreThoseOfAllowedPages) {
  auto url = corvane::url::parse(GetParam().url);
  auto page = corvane::url::parse(GetParam().page);
  ASSERT_TRUE(url.ok() && page.ok()) << GetParam().url;
  EXPECT_EQ(is_page_file_allowed(*url, *page, settings()), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, PageFiles,
    ::testing::Values(
        // A blob: URL counts by the origin that made it, whatever the window shows.
        PageFileCase{"blob:https://corvane.test/0b7c1e2a", "https://corvane.test/app", true},
        PageFileCase{"blob:https://app.corvane.test:8443/0b7c", "about:blank", true},
        PageFileCase{"blob:https://example.test/0b7c", "https://corvane.test/app", false},
        PageFileCase{"blob:http://corvane.test/0b7c", "https://corvane.test/app", false},
        PageFileCase{"blob:https://evilcorvane.test/0b7c", "https://corvane.test/app", false},
        // Made in an opaque origin (a data: or sandboxed frame).
        PageFileCase{"blob:null/0b7c", "https://corvane.test/app", false},
        PageFileCase{"blob:blob:https://corvane.test/0b7c", "https://corvane.test/app", false},
        // A data: URL has no origin: it counts by the page the window shows.
        PageFileCase{"data:text/csv,a,b", "https://corvane.test/app", true},
        PageFileCase{"data:text/csv,a,b", "https://project.supabase.test/x", true},
        PageFileCase{"data:text/csv,a,b", "https://example.test/", false},
        PageFileCase{"data:text/csv,a,b", "about:blank", false},
        // Nothing else is a page's own file.
        PageFileCase{"https://corvane.test/files/export.csv", "https://corvane.test/app", false},
        PageFileCase{"about:blank", "https://corvane.test/app", false},
        PageFileCase{"file:///etc/passwd", "https://corvane.test/app", false}));

// The requests of the window's own roads (clicks in the top frame, downloads, answers of
// the top frame): what goes ahead, and what the browser is handed.
TEST(NavigationHandler, OpensRefusedWebUrlsAndNewWindowsInTheBrowserAndCancels) {
  using corvane::shell::NavigationFrame;
  using corvane::shell::NavigationKind;
  struct KindCase {
    const char* url;
    NavigationKind kind;
    bool goes_ahead;
    const char* opened;  // what the browser is handed, or nullptr
    const char* page = "https://corvane.test/app";
  };
  const KindCase cases[] = {
      {"https://app.corvane.test/page", NavigationKind::show, true, nullptr},
      {"https://app.corvane.test/export.csv", NavigationKind::download, true, nullptr},
      // A new window of an allowed page opens in the browser; the window keeps its page.
      {"https://app.corvane.test/page", NavigationKind::new_window, false,
       "https://app.corvane.test/page"},
      // The whole URL, as the parser writes it, goes to the browser.
      {"http://Example.test:80/a b?q=1#frag", NavigationKind::show, false,
       "http://example.test/a%20b?q=1#frag"},
      {"https://example.test/x", NavigationKind::new_window, false, "https://example.test/x"},
      // What the window may not show is never downloaded by the program either.
      {"https://example.test/file.csv", NavigationKind::download, false,
       "https://example.test/file.csv"},
      // What an allowed load answered is shown.
      {"https://app.corvane.test/page", NavigationKind::response, true, nullptr},
      // The page's own files: the navigation goes ahead (a download attribute may make it
      // a download) and the download is saved...
      {"blob:https://corvane.test/0b7c", NavigationKind::show, true, nullptr},
      {"blob:https://corvane.test/0b7c", NavigationKind::download, true, nullptr},
      {"data:text/csv,a", NavigationKind::show, true, nullptr},
      {"data:text/csv,a", NavigationKind::download, true, nullptr},
      // ...but the window never shows one, and no other program could open it.
      {"blob:https://corvane.test/0b7c", NavigationKind::response, false, nullptr},
      {"data:text/html,x", NavigationKind::response, false, nullptr},
      {"blob:https://corvane.test/0b7c", NavigationKind::new_window, false, nullptr},
      // Files of pages the window may not show are neither.
      {"blob:https://example.test/0b7c", NavigationKind::download, false, nullptr},
      {"data:text/csv,a", NavigationKind::show, false, nullptr, "https://example.test/"},
      {"data:text/csv,a", NavigationKind::download, false, nullptr, "about:blank"},
  };
  for (const KindCase& c : cases) {
    std::vector<std::string> opened;
    auto handler = make_navigation_handler(
        settings(), {"corvane"},
        LinkTargets{[&](const std::string& url, UrlOpened) { opened.push_back(url); }, {}, {}});
    auto url = corvane::url::parse(c.url);
    auto page = corvane::url::parse(c.page);
    ASSERT_TRUE(url.ok() && page.ok()) << c.url;
    // The user's click in the top frame; the answer of the top frame.
    EXPECT_EQ(handler({*url, c.kind, *page, NavigationFrame::top, true, false}), c.goes_ahead)
        << c.url;
    const std::vector<std::string> expected =
        c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{};
    EXPECT_EQ(opened, expected) << c.url;
  }
}

// The handler decides at once, without waiting for the opener, and wants no word of it.
TEST(NavigationHandler, CancelsEvenWhenTheBrowserCannotOpen) {
  int calls = 0;
  auto handler =
      make_navigation_handler(settings(), {},
                              LinkTargets{[&](const std::string&, const UrlOpened& done) {
                                            ++calls;
                                            if (done)
                                              done(corvane::make_error("exited with status 4"));
                                          },
                                          {},
                                          {}});
  auto refused = corvane::url::parse("https://example.test/");
  auto page = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(refused.ok() && page.ok());
  EXPECT_FALSE(handler({*refused, corvane::shell::NavigationKind::show, *page,
                        corvane::shell::NavigationFrame::top, true}));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvane::main
