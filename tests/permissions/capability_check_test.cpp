// The permission check against the declared capability of each flavour: which pages, in
// which windows, may call which commands, and the exact refusal text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/permissions/capability_table.h"
#include "corvane/permissions/declared_data.h"
#include "corvane/program_origin/program_origin.h"
#include "flavor_data.h"

namespace corvane::permissions {
namespace {

// Runs the permission check on the capability data of two flavours and compares its answers with
// fixed tables of pages, commands and window labels. The fixture resolves a flavour's data into a
// CapabilityTable before each test, and the tests then ask check_page_call() and, where the reason
// matters, look up the grant that took the page. Page addresses are written once with a
// placeholder for the domain, so both flavours go through the same cases. The last two tests work
// without the fixture, on the embedded data and on addresses that do not parse.
struct Flavor {
  const char* name;
  // A function and not the data itself, so the data is asked for when a test runs and not while
  // kFlavors is being initialized.
  const DeclaredCapabilityData& (*data)();
  std::string domain;
  std::vector<std::string> sign_in_hosts;  // the Apple and Supabase hosts of the flavour
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Flavor.
// Without it a failing test would show the parameter as raw bytes.
void PrintTo(const Flavor& flavor, std::ostream* os) {
  *os << flavor.name;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
const Flavor kFlavors[] = {
    {"standin",
     standin_declared_data,
     "corvane.test",
     {"appleid.apple.test", "www.apple.test", "project.supabase.test"}},
    {"release",
     release_declared_data,
     "corvane.app",
     {"appleid.apple.com", "www.apple.com", "corvane.supabase.co"}},
};

// The five granted commands, as the page sends them.
const std::vector<std::string> kGranted = {"get_device_battery", "set_traffic_light_y",
                                           "start_auth_session", "plugin:window|start_dragging",
                                           "plugin:window|start_resize_dragging"};

// Says not only whether a page is let in but by which grant: the local one, the one for the bare
// domain, or the one for its subdomains.
enum class Answer { local, origin, subdomain, refused };

struct PageCase {
  std::string url;  // "{d}" stands for the service domain
  Answer answer;
};

std::string with_domain(std::string text, const std::string& domain) {
  for (size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, domain);
  return text;
}

// The refused rows each miss by one thing: another port or scheme, a name that only ends or begins
// like the domain ("evil{d}" has no dot before it), a trailing dot, or the domain standing in the
// path, query or fragment of another host.
const std::vector<PageCase> kPages = {
    {"https://{d}", Answer::origin},
    {"https://{d}/", Answer::origin},
    {"https://{d}/app", Answer::origin},
    {"https://{d}/app/settings?tab=1&x=%20#section", Answer::origin},
    {"https://{d}/?", Answer::origin},
    {"https://{d}:443/app", Answer::origin},  // the parser drops the default port
    {"HTTPS://{d}/app", Answer::origin},
    {"https://app.{d}/", Answer::subdomain},
    {"https://app.{d}/any/path/at/all?q=1#f", Answer::subdomain},
    {"https://a.b.c.{d}/x", Answer::subdomain},
    {"https://APP.{d}:443/", Answer::subdomain},
    {"https://{d}:8443/app", Answer::refused},
    {"https://app.{d}:8443/", Answer::refused},
    {"https://{d}:80/app", Answer::refused},
    {"http://{d}/app", Answer::refused},
    {"http://app.{d}/", Answer::refused},
    {"wss://{d}/", Answer::refused},
    {"https://evil{d}/app", Answer::refused},
    {"https://app-{d}/", Answer::refused},
    {"https://{d}.evil.example/app", Answer::refused},
    {"https://{d}./app", Answer::refused},
    {"https://evil.example/{d}/app", Answer::refused},
    {"https://evil.example/app?host={d}", Answer::refused},
    {"https://evil.example/app#{d}", Answer::refused},
    {"https://evil.example/?next=https://{d}/", Answer::refused},
    {"corvane-app://localhost/", Answer::local},
    {"corvane-app://localhost/index.html?x#y", Answer::local},
    {"corvane-app://otherhost/", Answer::refused},
    {"corvane://localhost/", Answer::refused},
    {"file:///app", Answer::refused},
    {"about:blank", Answer::refused},
    {"data:text/html,{d}", Answer::refused},
};

class CapabilityCheck : public ::testing::TestWithParam<Flavor> {
 protected:
  void SetUp() override {
    auto resolved = resolve_capabilities(GetParam().data());
    // After a fatal failure in SetUp() googletest skips the test body, so no test runs with table_
    // still null.
    ASSERT_TRUE(resolved.ok()) << resolved.error().message;
    table_ = std::make_unique<CapabilityTable>(std::move(*resolved));
  }
  bool call(std::string_view command, std::string_view page,
            std::string_view window = "main") const {
    // The label is passed both as the window's and as the web view's. Tests in which the two
    // differ call check_page_call() themselves.
    return check_page_call(*table_, command, window, window, page);
  }
  // The grants of `command` whose origin rule takes the page.
  std::vector<const CommandGrant*> grants_for(const std::string& command,
                                              const std::string& page) const {
    // The pointers lead into table_, so they hold only while the table exists and is not changed.
    std::vector<const CommandGrant*> found;
    auto parsed = url::parse(page);
    if (!parsed) return found;
    // at() throws for a command without an entry, so this is for granted commands only. Just the
    // page's origin is compared here; window labels are left to call().
    for (const CommandGrant& grant : table_->allowed.at(command)) {
      if (grant.matches_origin(origin_of_page(*parsed))) found.push_back(&grant);
    }
    return found;
  }
  std::unique_ptr<CapabilityTable> table_;
};

TEST_P(CapabilityCheck, PagesAgainstEachGrantedCommand) {
  const std::string& d = GetParam().domain;
  for (const PageCase& page : kPages) {
    const std::string url = with_domain(page.url, d);
    for (const std::string& command : kGranted) {
      SCOPED_TRACE(command + " from " + url);
      // Asked in addition to call(), which says yes or no but not which grant was the reason.
      const auto grants = grants_for(command, url);
      if (page.answer == Answer::refused) {
        EXPECT_FALSE(call(command, url));
        // Shows that the refusal comes from the origin rules and not from the window label or the
        // command.
        EXPECT_TRUE(grants.empty());
        continue;
      }
      EXPECT_TRUE(call(command, url));
      // The one grant that lets it in.
      ASSERT_EQ(grants.size(), 1u);
      const CommandGrant& grant = *grants.front();
      if (page.answer == Answer::local) {
        EXPECT_TRUE(grant.is_local());
      } else {
        // A local grant has no remote rule to read, so the test must stop here before `remote` is
        // used.
        ASSERT_FALSE(grant.is_local());
        EXPECT_EQ(grant.remote->text(),
                  page.answer == Answer::origin ? "https://" + d + "/*" : "https://*." + d + "/*");
      }
    }
  }
}

TEST_P(CapabilityCheck, SignInHostsCanCallNothing) {
  // None of these hosts is the service domain or lies under it. "corvane.supabase.co" starts with
  // the same word as "corvane.app", but that must not count.
  for (const std::string& host : GetParam().sign_in_hosts) {
    for (const std::string& command : kGranted) {
      EXPECT_FALSE(call(command, "https://" + host + "/auth/v1/authorize?x=1"))
          << command << " from " << host;
    }
  }
}

TEST_P(CapabilityCheck, UngrantedAndUnknownCommandsAreRefusedEverywhere) {
  const std::string d = GetParam().domain;
  // First come near misses of granted names, with other case, a space at the end, another
  // separator or a missing or extra part, which show that names are compared exactly. Then come
  // commands of plugins that the flavours do not grant.
  const std::vector<std::string> commands = {"Get_Device_Battery",
                                             "GET_DEVICE_BATTERY",
                                             "get_device_battery ",
                                             "getDeviceBattery",
                                             "plugin:window|Start_Dragging",
                                             "plugin:window|start_dragging|x",
                                             "window|start_dragging",
                                             "plugin:window:start_dragging",
                                             "start_dragging",
                                             "no_such_command",
                                             "",
                                             "plugin:event|listen",
                                             "plugin:event|emit",
                                             "plugin:window|title",
                                             "plugin:window|close",
                                             "plugin:window|inner_size",
                                             "plugin:webview|webview_position",
                                             "plugin:menu|new",
                                             "plugin:deep-link|get_current",
                                             "plugin:deep-link|register",
                                             "plugin:dialog|message",
                                             "plugin:updater|check",
                                             "plugin:updater|download_and_install",
                                             "plugin:app|version"};
  // From the first two pages the granted commands are accepted, so there a refusal can only be due
  // to the command name.
  for (const std::string& page :
       {"https://" + d + "/app", "https://app." + d + "/", std::string(program_origin::kUrl)}) {
    for (const std::string& command : commands) {
      EXPECT_FALSE(call(command, page)) << command << " from " << page;
    }
  }
}

TEST_P(CapabilityCheck, OnlyTheMainWindow) {
  const std::string page = "https://" + GetParam().domain + "/app";
  // Labels that differ from "main" by case, by one character or by a space, so a comparison by
  // prefix or one that trims would be noticed.
  for (const char* window : {"other", "Main", "main2", "mai", "", " main", "main "}) {
    for (const std::string& command : kGranted) {
      EXPECT_FALSE(call(command, page, window)) << command << " in window '" << window << "'";
      // A web view label of "main" in another window does not help: no web-view labels
      // are granted.
      EXPECT_FALSE(check_page_call(*table_, command, window, "main", page));
    }
  }
  // The reverse case: the window label decides, and a web view with another label in the main
  // window is let in.
  EXPECT_TRUE(check_page_call(*table_, "get_device_battery", "main", "other", page));
}

TEST_P(CapabilityCheck, TableShape) {
  // Together with the lookup of each name below, the equal count proves that the table holds these
  // five commands and no others.
  ASSERT_EQ(table_->allowed.size(), kGranted.size());
  EXPECT_TRUE(table_->denied.empty());
  const std::string d = GetParam().domain;
  for (const std::string& command : kGranted) {
    auto it = table_->allowed.find(command);
    ASSERT_NE(it, table_->allowed.end()) << command;
    const auto& grants = it->second;
    ASSERT_EQ(grants.size(), 3u) << command;
    // The order is part of what is checked: local first, then the bare domain, then its
    // subdomains.
    EXPECT_TRUE(grants[0].is_local());
    EXPECT_EQ(grants[1].remote->text(), "https://" + d + "/*");
    EXPECT_EQ(grants[2].remote->text(), "https://*." + d + "/*");
    // An empty list of web view labels is what makes the window label alone decide, as
    // OnlyTheMainWindow expects.
    for (const CommandGrant& grant : grants) {
      ASSERT_EQ(grant.window_labels.size(), 1u);
      EXPECT_EQ(grant.window_labels[0].text(), "main");
      EXPECT_TRUE(grant.webview_labels.empty());
    }
  }
}

// Runs each of the five tests above once per flavour, ten in all, under names such as
// Flavors/CapabilityCheck.TableShape/release.
INSTANTIATE_TEST_SUITE_P(Flavors, CapabilityCheck, ::testing::ValuesIn(kFlavors),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Goes through both flavours in a single test, so data that does not resolve is reported here with
// the flavour's name and the resolver's own message.
TEST(EmbeddedData, ResolvesForEachFlavor) {
  for (const Flavor& flavor : kFlavors) {
    auto table = resolve_capabilities(flavor.data());
    ASSERT_TRUE(table.ok()) << flavor.name << ": " << table.error().message;
    EXPECT_EQ(table->allowed.size(), kGranted.size()) << flavor.name;
  }
}

TEST(CheckPageCall, UnparsableUrlIsRefused) {
  auto table = resolve_capabilities(standin_declared_data());
  ASSERT_TRUE(table.ok());
  EXPECT_FALSE(check_page_call(*table, "get_device_battery", "main", "main", ""));
  EXPECT_FALSE(check_page_call(*table, "get_device_battery", "main", "main", "https://"));
  EXPECT_FALSE(check_page_call(*table, "get_device_battery", "main", "main", "/app"));
}

}  // namespace
}  // namespace corvane::permissions
