// What becomes of a URL the window hands over: the opener gets it whole, or only after the
// user's Open, or the page gets it as a deep link; the window never waits for any of it.
#include "corvane/main/link_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace corvane::main::testing {
namespace {

// The callbacks from targets() capture this and record into the members, so a test reads them
// straight after hand_over returns. Inside a TEST_F the bare name Handover means this fixture,
// which is why the enum is written main::Handover.
class Handover : public ::testing::Test {
 protected:
  LinkTargets targets() {
    // The UrlOpened callback is dropped, so no expectation here may depend on the opener reporting
    // back.
    return {[this](const std::string& url, UrlOpened) { opened.push_back(url); },
            [this] { return &links; },
            [this](const corvane::url::Url& url) { deep_links.push_back(url.href()); }};
  }
  // The text must parse: a failed EXPECT_TRUE does not stop the function before the result is
  // dereferenced.
  corvane::url::Url url(const char* text) {
    auto parsed = corvane::url::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return *parsed;
  }
  FakeExternalLinks links;
  std::vector<std::string> opened;
  std::vector<std::string> deep_links;
};

TEST_F(Handover, TheBrowserAndTheMailProgramGetTheWholeUrlAtOnce) {
  hand_over(main::Handover::browser, url("https://Example.test/a b#f"), targets());
  hand_over(main::Handover::default_handler, url("mailto:a@b.test?subject=hi"), targets());
  // Handover::none adds no entry, so three calls leave two URLs in opened.
  hand_over(main::Handover::none, url("file:///etc/passwd"), targets());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/a%20b#f",
                                              "mailto:a@b.test?subject=hi"}));
  EXPECT_TRUE(links.asked.empty());
}

TEST_F(Handover, AnotherProgramGetsTheLinkOnlyOnTheUsersOpen) {
  // Keyed by the scheme without its colon; the value is the name the question shows.
  links.programs["steam"] = "Steam";
  for (const bool agreed : {false, true}) {
    opened.clear();
    hand_over(main::Handover::ask_user, url("steam://run/440"), targets());
    // Asked, and not opened until the answer comes.
    ASSERT_EQ(links.asked.size(), 1u);
    EXPECT_EQ(links.asked[0].url, "steam://run/440");
    EXPECT_EQ(links.asked[0].program, "Steam");
    EXPECT_TRUE(opened.empty());
    // Both rounds expect exactly one pending question, so answering must also remove it from
    // asked.
    links.answer(agreed);
    EXPECT_EQ(opened,
              agreed ? std::vector<std::string>{"steam://run/440"} : std::vector<std::string>{});
  }
  EXPECT_TRUE(links.told.empty());
}

TEST_F(Handover, ASchemeThatNoProgramOpensGetsANoticeAndNothingElse) {
  // No program is registered for this scheme, so the notice carries "made-up-scheme" without ":x".
  hand_over(main::Handover::ask_user, url("made-up-scheme:x"), targets());
  EXPECT_EQ(links.told, std::vector<std::string>{"made-up-scheme"});
  EXPECT_TRUE(links.asked.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(Handover, ALinkOfTheProgramsSchemeGoesToThePageNeverToTheOpener) {
  hand_over(main::Handover::deep_link, url("corvane://auth/x?n=1"), targets());
  EXPECT_EQ(deep_links, std::vector<std::string>{"corvane://auth/x?n=1"});
  EXPECT_TRUE(opened.empty());
}

TEST_F(Handover, WithoutAServiceForQuestionsAnotherProgramGetsNothing) {
  LinkTargets bare = targets();
  // Only the question service is null; the opener still records, so a link opened without asking
  // would show up in opened.
  bare.external = [] { return static_cast<corvane::shell::ExternalLinkService*>(nullptr); };
  hand_over(main::Handover::ask_user, url("steam://run/440"), bare);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace corvane::main::testing
