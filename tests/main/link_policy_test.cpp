// Where each kind of URL goes on each road a page can take to it: one table, a row per
// URL and a column per road.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "corvane/main/link_handover.h"
#include "corvane/main/navigation_policy.h"

namespace corvane::main {
namespace {

using corvane::shell::NavigationFrame;
using corvane::shell::NavigationKind;
using corvane::shell::NavigationRequest;

corvane::config::NavigationSettings settings() {
  return {"corvane.test", "appleid.apple.test", "apple.test", "project.supabase.test"};
}

// The roads, as the window reports them.
struct Road {
  const char* name;
  NavigationKind kind;
  NavigationFrame frame;
  bool user_click;
  bool redirect;
};
constexpr std::array<Road, 8> kRoads = {{
    {"click in the top frame", NavigationKind::show, NavigationFrame::top, true, false},
    // A script, a timer, a meta refresh, a sub-frame's own navigation or click, an
    // inserted iframe: WebKit does not say which frame.
    {"script or sub-frame", NavigationKind::show, NavigationFrame::unknown, false, false},
    {"redirect", NavigationKind::show, NavigationFrame::unknown, false, true},
    {"new window from a click", NavigationKind::new_window, NavigationFrame::top, true, false},
    {"new window from a sub-frame", NavigationKind::new_window, NavigationFrame::top, false, false},
    {"answer in a sub-frame", NavigationKind::response, NavigationFrame::sub, false, false},
    {"answer in the top frame", NavigationKind::response, NavigationFrame::top, false, false},
    {"top frame unreachable", NavigationKind::failed, NavigationFrame::top, false, false},
}};

constexpr NavigationVerdict GO{true, Handover::none};
constexpr NavigationVerdict NO{false, Handover::none};
constexpr NavigationVerdict WEB{false, Handover::browser};
constexpr NavigationVerdict MAIL{false, Handover::default_handler};
constexpr NavigationVerdict ASK{false, Handover::ask_user};
constexpr NavigationVerdict OWN{false, Handover::deep_link};
constexpr NavigationVerdict TAKEN{true, Handover::browser};
// A failed load that was not the window's page: nothing of the window's to show.
constexpr NavigationVerdict GONE{true, Handover::none};

struct Row {
  const char* url;
  std::array<NavigationVerdict, kRoads.size()> verdicts;
};

// clang-format off
const Row kRows[] = {
    //                                          click script redir  win   win2   sub   top   failed
    {"https://example.test/page?x=1",         {WEB,  GO,    GO,    WEB,  WEB,   GO,   WEB,  TAKEN}},
    {"http://corvane.test/page",              {WEB,  GO,    GO,    WEB,  WEB,   GO,   WEB,  TAKEN}},
    {"https://app.corvane.test/page",         {GO,   GO,    GO,    WEB,  WEB,   GO,   GO,   NO}},
    {"https://appleid.apple.test/auth",       {GO,   GO,    GO,    WEB,  WEB,   GO,   GO,   NO}},
    {"mailto:someone@corvane.test?subject=hi",{MAIL, NO,    NO,    MAIL, NO,    GO,   NO, GONE}},
    {"mailto:a@b.test?ATTACH=%2Fetc%2Fpasswd",{NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"mailto:a@b.test?s=1&attachment=/x",     {NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"tel:+15550100",                         {MAIL, NO,    NO,    MAIL, NO,    GO,   NO, GONE}},
    {"steam://run/440",                       {ASK,  NO,    NO,    ASK,  NO,    GO,   NO, GONE}},
    {"smb://attacker.test/share/x.desktop",   {ASK,  NO,    NO,    ASK,  NO,    GO,   NO, GONE}},
    {"ssh://-oProxyCommand=x/y",              {ASK,  NO,    NO,    ASK,  NO,    GO,   NO, GONE}},
    {"made-up-scheme:anything",               {ASK,  NO,    NO,    ASK,  NO,    GO,   NO, GONE}},
    {"corvane://auth/from-the-page?n=1",      {OWN,  NO,    NO,    OWN,  NO,    GO,   NO, GONE}},
    {"file:///etc/passwd",                    {NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"view-source:https://corvane.test/app",  {NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"javascript:alert(1)",                   {NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
    // The page's own data goes on to its answer (a download link), never to a program.
    {"data:text/html,%3Cp%3Ex",               {GO,   GO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"blob:https://example.test/0b7c",        {NO,   GO,    NO,    NO,   NO,    GO,   NO, GONE}},
    // Documents of frames: a sub-frame's empty or srcdoc document loads, a click to one
    // shows nothing.
    {"about:blank",                           {NO,   GO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"about:srcdoc",                          {NO,   GO,    NO,    NO,   NO,    GO,   NO, GONE}},
    {"about:preferences",                     {NO,   NO,    NO,    NO,   NO,    GO,   NO, GONE}},
};
// clang-format on

TEST(LinkPolicy, EachSchemeGoesOnlyWhereItsRoadAllows) {
  auto page = corvane::url::parse("https://corvane.test/app");
  ASSERT_TRUE(page.ok());
  for (const Row& row : kRows) {
    auto url = corvane::url::parse(row.url);
    ASSERT_TRUE(url.ok()) << row.url;
    for (std::size_t i = 0; i < kRoads.size(); ++i) {
      const Road& road = kRoads[i];
      const NavigationRequest request{*url,       road.kind,       *page,
                                      road.frame, road.user_click, road.redirect};
      const NavigationVerdict verdict = judge_navigation(request, settings(), {"corvane"});
      EXPECT_EQ(verdict.go_ahead, row.verdicts[i].go_ahead) << row.url << ", " << road.name;
      EXPECT_EQ(verdict.handover, row.verdicts[i].handover) << row.url << ", " << road.name;
    }
  }
}

TEST(LinkPolicy, AMailtoNamesAnAttachmentByAnyFieldOfThatName) {
  const std::pair<const char*, bool> cases[] = {
      {"mailto:a@b.test", false},
      {"mailto:a@b.test?subject=attach&body=attachment", false},
      {"mailto:a@b.test?attachments=1", false},
      {"mailto:a@b.test?attach", true},
      {"mailto:a@b.test?Attach=/etc/passwd", true},
      {"mailto:a@b.test?body=x&%61ttach=/etc/passwd", true},
      {"mailto:?attachment=file:///home", true},
      // Only a mail program reads these fields.
      {"https://example.test/?attach=1", false},
  };
  for (const auto& [text, attaches] : cases) {
    auto url = corvane::url::parse(text);
    ASSERT_TRUE(url.ok()) << text;
    EXPECT_EQ(names_attachment(*url), attaches) << text;
  }
}

}  // namespace
}  // namespace corvane::main
