// The page's life without a display: each case is a run of the web view's events, with a
// fake clock and numbered tokens, and the actions the window is to take after each.
#include "corvane/shell/gtk/core/page_session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::shell {

// Failures name the action rather than its bytes.
void PrintTo(const PageAction& action, std::ostream* out) {
  // Indexed by the number of `kind`, so the names must stand in the enum's order and a new kind
  // needs a name here. PrintTo has to be in PageAction's namespace, where GoogleTest finds it by
  // argument-dependent lookup.
  static constexpr const char* kKinds[] = {
      "load",         "show_own_page",  "reload", "schedule_retry",
      "cancel_retry", "try_again_soon", "tell"};
  *out << kKinds[static_cast<int>(action.kind)] << "(" << action.url << action.delay.count()
       << "s phase " << static_cast<int>(action.phase) << ")";
}

namespace {

using std::chrono::seconds;
using A = PageAction;
using Phase = PageLoadPhase;
namespace e = load_errors;

constexpr const char* kStart = "https://corvane.test/app";
constexpr const char* kOther = "https://app.corvane.test/page";

// The number follows the counter in the test: `t1` is the first token a session draws and `t2` the
// second. Drawing one without showing a page would shift the later addresses.
std::string own(FailureReason reason, int token) {
  return failure_page_url(reason, "t" + std::to_string(token));
}

// One event of the web view, or the clock moving on.
struct Event {
  // Rows fill the fields by position, so `{Event::wait, {}, {}, {}, false, 59}` moves the clock by
  // 59 s. The kinds `network_while_loading` and `ended_on_request` make the same call as `network`
  // and `ended`, with its flag set.
  enum Kind {
    started,
    committed,
    failed,
    finished,
    uri_changed,
    ended,
    ended_on_request,
    trusted,
    network,
    network_while_loading,
    retry,
    try_again,
    navigate,
    wait,
  } kind;
  std::string uri{};                 // committed, finished, the failing or navigated address
  std::optional<LoadError> error{};  // failed
  std::string shown{};               // failed, ended: what the view names
  bool elsewhere = false;            // failed: the handler took the address elsewhere
  int seconds = 0;                   // wait
};

// `expected` is the whole list in order, so an extra action fails a step just as a missing one
// does.
struct Step {
  Event event;
  PageActions expected;
  // With nullopt the session takes no side, as for a link to kOther; true and false are its own
  // yes and no.
  std::optional<bool> allowed{};  // navigate: the decision
};

// The first two errors have a reason to show, `refused` and `interrupted`. The other three are
// loads stopped on purpose, for which failure_reason gives none.
const LoadError kRefused{LoadErrorDomain::io, e::kIoConnectionRefused};
const LoadError kReset{LoadErrorDomain::io, e::kIoConnectionClosed};
const LoadError kCancelled{LoadErrorDomain::network, e::kNetworkCancelled};
const LoadError kPolicyRefused{LoadErrorDomain::policy, 101};
const LoadError kDownload{LoadErrorDomain::policy, e::kPolicyFrameInterrupted};

// The window's first page, loaded whole.
std::vector<Step> first_page() {
  // After these steps kStart is the page the session holds, and cases built on them expect it to
  // be kept or gone back to.
  return {
      {{Event::started}, {A::tell(Phase::started)}},
      {{Event::committed, kStart}, {}},
      {{Event::finished, kStart}, {A::tell(Phase::finished)}},
  };
}

// From the first page, a link to kOther that the service refuses: the program's page
// (token 1) stands in, and its load is the one told finished; the first retry is due
// after `first`.
std::vector<Step> refused_link(seconds first = seconds(3)) {
  std::vector<Step> steps = first_page();
  const std::string page = own(FailureReason::refused, 1);
  // The finish of kStart right after the failure is told to nobody, because the program's page is
  // about to replace it. The navigation to that page is allowed here, since the session has just
  // asked for it; a second one to the same address is not.
  const std::vector<Step> more = {
      {{Event::started}, {A::tell(Phase::started)}},
      {{Event::failed, kOther, kRefused, kStart},
       {A::show_own_page(page), A::schedule_retry(first)}},
      {{Event::finished, kStart}, {}},
      {{Event::navigate, page}, {}, true},
      {{Event::started}, {A::tell(Phase::started)}},
      {{Event::committed, page}, {}},
      {{Event::finished, page}, {A::tell(Phase::finished)}},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// All the steps run through one session, so clock, tokens and failure count carry over from the
// first part into the second.
std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

struct Case {
  const char* what;
  std::vector<Step> steps;
  RetrySchedule schedule{};
};

// The retry waits reveal the failure count. After refused_link it is one, hence 3 s, and failing
// again gives 6 s and then 12 s, even when the reason changes in between. A page that loads or a
// change of network starts the count again at 3 s. A retry that is cancelled does not add to it,
// so its next wait is 3 s as well.
std::vector<Case> cases() {
  // What the view shows after refused_link, and so what later failures name as `shown`. If a retry
  // fails for the same reason this page stays; another reason brings a new page with token 2.
  const std::string refused1 = own(FailureReason::refused, 1);
  return {
      {"a page that loads is told started and finished, and nothing else happens", first_page()},
      {"a refused load shows the program's page, which only the shell may load",
       then(refused_link(),
            {{{Event::navigate, own(FailureReason::refused, 1)}, {A::try_again_soon()}, false},
             {{Event::navigate, kOther}, {}, std::nullopt}})},
      {"the retries back off while they fail the same way, and the page stays",
       then(refused_link(),
            {
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kRefused, refused1}, {A::schedule_retry(seconds(6))}},
                {{Event::finished, refused1}, {A::tell(Phase::finished)}},
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kRefused, refused1}, {A::schedule_retry(seconds(12))}},
            })},
      {"a retry that fails another way shows that reason's page",
       then(refused_link(),
            {
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kReset, refused1},
                 {A::show_own_page(own(FailureReason::interrupted, 2)),
                  A::schedule_retry(seconds(6))}},
                {{Event::finished, refused1}, {}},
            })},
      {"a development build's tests set one wait for every attempt",
       then(refused_link(seconds(900)),
            {
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kRefused, refused1}, {A::schedule_retry(seconds(900))}},
            }),
       RetrySchedule::every(seconds(900))},
      {"Try again loads the link that failed at once, after the decision",
       then(refused_link(),
            {
                {{Event::navigate, "corvane-app://localhost/try-again?"},
                 {A::try_again_soon()},
                 false},
                // Asked twice before it is due: one attempt.
                {{Event::navigate, "corvane-app://localhost/try-again?"}, {}, false},
                {{Event::try_again}, {A::cancel_retry(), A::load(kOther)}},
                // A reload of the program's page is Try again too.
                {{Event::navigate, refused1}, {A::try_again_soon()}, false},
                {{Event::try_again}, {A::load(kOther)}},
            })},
      {"the page back: the retry is over and the count starts again",
       then(refused_link(),
            {
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, kOther}, {}},
                {{Event::finished, kOther}, {A::tell(Phase::finished)}},
                {{Event::navigate, "corvane-app://localhost/try-again"}, {}, false},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kStart, kRefused, kOther},
                 {A::show_own_page(own(FailureReason::refused, 2)), A::schedule_retry(seconds(3))}},
            })},
      {"a network change tries again at once with the count reset, unless a load is under way",
       then(refused_link(),
            {
                {{Event::network_while_loading}, {}},
                {{Event::network}, {A::cancel_retry(), A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kRefused, refused1}, {A::schedule_retry(seconds(3))}},
            })},
      {"a network change means nothing while the page is shown", then(first_page(),
                                                                      {
                                                                          {{Event::network}, {}},
                                                                      })},
      {"loads stopped on purpose keep the page, and the retry still comes",
       then(refused_link(),
            {
                {{Event::retry}, {A::load(kOther)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kCancelled, refused1}, {A::schedule_retry(seconds(3))}},
                {{Event::finished, refused1}, {A::tell(Phase::finished)}},
            })},
      {"a download or a newer load ends a load of the page: the page stays",
       then(first_page(),
            {
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kDownload, kStart}, {}},
                {{Event::finished, kStart}, {A::tell(Phase::finished)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, kOther, kCancelled, kStart}, {}},
                {{Event::finished, kStart}, {A::tell(Phase::finished)}},
            })},
      {"a failed load the handler took elsewhere is not the window's",
       then(first_page(),
            {
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::failed, "https://elsewhere.test/", kRefused, kStart, true}, {}},
                {{Event::finished, kStart}, {A::tell(Phase::finished)}},
            })},
      {"the first load stopped by the policy leaves no page: the program's page stands in",
       {
           {{Event::started}, {A::tell(Phase::started)}},
           {{Event::failed, "data:text/html,x", kPolicyRefused, kStart, true},
            {A::show_own_page(own(FailureReason::failed, 1)), A::schedule_retry(seconds(3))}},
           {{Event::finished, kStart}, {}},
       }},
      {"stopped by the policy past its commit: back to the page it had, once",
       then(first_page(),
            {
                {{Event::uri_changed, kStart + std::string("#part")}, {}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, kOther}, {}},
                {{Event::failed, "about:blank", kPolicyRefused, kOther, true},
                 {A::load(kStart + std::string("#part"))}},
                {{Event::finished, kOther}, {}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, kStart}, {}},
                // The page it went back to sends the window away again: the program's
                // page, standing in for that page.
                {{Event::failed, "about:blank", kPolicyRefused, kStart},
                 {A::show_own_page(own(FailureReason::failed, 1)), A::schedule_retry(seconds(3))}},
                {{Event::finished, kStart}, {}},
                {{Event::navigate, own(FailureReason::failed, 1)}, {}, true},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, own(FailureReason::failed, 1)}, {}},
                {{Event::retry}, {A::load(kStart)}},
            })},
      {"the development certificate trusted: the page again, and only its load finishes",
       then(first_page(),
            {
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::trusted, kOther}, {A::load(kOther)}},
                {{Event::finished, kStart}, {}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, kOther}, {}},
                {{Event::finished, kOther}, {A::tell(Phase::finished)}},
            })},
      {"a web process that ends reloads the page; again within a minute, the program's page",
       then(first_page(),
            {
                {{Event::ended, {}, {}, kStart}, {A::tell(Phase::gone), A::reload()}},
                {{Event::wait, {}, {}, {}, false, 59}, {}},
                {{Event::ended, {}, {}, kStart},
                 {A::tell(Phase::gone), A::show_own_page(own(FailureReason::stopped, 1))}},
                {{Event::navigate, own(FailureReason::stopped, 1)}, {}, true},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, own(FailureReason::stopped, 1)}, {}},
                // No automatic attempt and no network retry for a page that stopped.
                {{Event::network}, {}},
                // Try again, then an end soon after: the program's page at once.
                {{Event::navigate, "corvane-app://localhost/try-again"},
                 {A::try_again_soon()},
                 false},
                {{Event::try_again}, {A::load(kStart)}},
                {{Event::started}, {A::tell(Phase::started)}},
                {{Event::committed, kStart}, {}},
                {{Event::wait, {}, {}, {}, false, 30}, {}},
                {{Event::ended, {}, {}, kStart},
                 {A::tell(Phase::gone), A::show_own_page(own(FailureReason::stopped, 2))}},
            })},
      {"an end a minute after the reload reloads again",
       then(first_page(),
            {
                {{Event::ended, {}, {}, kStart}, {A::tell(Phase::gone), A::reload()}},
                {{Event::wait, {}, {}, {}, false, 60}, {}},
                {{Event::ended, {}, {}, kStart}, {A::tell(Phase::gone), A::reload()}},
            })},
      {"an end before any page loads the start page; an end the program asked for is none",
       {
           {{Event::started}, {A::tell(Phase::started)}},
           {{Event::ended, {}, {}, kOther}, {A::tell(Phase::gone), A::load(kStart)}},
           {{Event::ended_on_request, {}, {}, kOther}, {A::tell(Phase::gone)}},
       }},
      {"the program's page whose process ends is shown again, its page not reloaded",
       then(refused_link(),
            {
                {{Event::ended, {}, {}, refused1},
                 {A::tell(Phase::gone), A::show_own_page(own(FailureReason::refused, 2))}},
            })},
  };
}

TEST(PageSession, TheWindowsActionsForEachRunOfEvents) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // Moves only on `wait`, which makes the minute between two process ends exact: 59 s after a
    // reload the program's page is shown, at 60 s the page is reloaded again.
    PageSession::Clock::time_point clock{};
    int tokens = 0;
    // The session gets time and tokens through these two functions. They refer to locals declared
    // before the session, which therefore outlive it.
    PageSession session(
        kStart, c.schedule, [&clock] { return clock; },
        [&tokens] { return "t" + std::to_string(++tokens); });
    int index = 0;
    for (const Step& step : c.steps) {
      // Counts through the joined list: first_page has 3 steps and refused_link 10, so "step 10"
      // is the first step a case adds to refused_link.
      SCOPED_TRACE("step " + std::to_string(index++));
      const Event& event = step.event;
      // Stays empty for `uri_changed` and `wait`, so their rows expect `{}`.
      PageActions actions;
      bool asked = false;
      switch (event.kind) {
        case Event::started:
          actions = session.load_started();
          break;
        case Event::committed:
          // A commit brings no action in these cases but changes what a later stop means. Stopped
          // by the policy before its commit, a load leaves the old page in place; stopped after
          // it, the old page is gone and has to be loaded again.
          actions = session.load_committed(event.uri);
          break;
        case Event::failed:
          // The function tells whether the address was taken elsewhere, and the session may ask it
          // once at most. A yes makes the failure none of the window's business while a page is
          // still there. If nothing has committed yet, the program's page is shown all the same,
          // since the window would stay empty.
          actions = session.load_failed({event.uri, event.error, event.shown}, [&] {
            EXPECT_FALSE(asked) << "asked once";
            asked = true;
            return event.elsewhere;
          });
          break;
        case Event::finished:
          // Told only when no further load is on its way. After show_own_page or a load the
          // session asked for, the finish of the old page is silent; after a failed retry that
          // leaves the program's page up, it is told.
          actions = session.load_finished(event.uri);
          break;
        case Event::uri_changed:
          // The session has to keep the new address: the policy case later goes back to kStart
          // with `#part`, which no commit ever named.
          session.uri_changed(event.uri, false);
          break;
        case Event::ended:
        case Event::ended_on_request:
          // An end the program asked for is told and nothing more. Otherwise the answer depends on
          // what was up: a page is reloaded, the program's page is shown again under a new token,
          // and with no page committed the start page is loaded instead of reloaded.
          actions = session.process_ended(event.kind == Event::ended_on_request, event.shown);
          break;
        case Event::trusted:
          // Loads the given address again. The view still reports the broken-off load as finished
          // with kStart, and that report is not passed on.
          actions = session.certificate_trusted(event.uri);
          break;
        case Event::network:
        case Event::network_while_loading:
          // Acts only while an automatic retry is pending: it cancels that one and loads at once.
          // A load under way, a page that is shown or a page that stopped with its process is left
          // alone.
          actions = session.network_changed(event.kind == Event::network_while_loading);
          break;
        case Event::retry:
          // Loads the address that failed and not the one shown, which by now is the program's
          // page.
          actions = session.retry_due();
          break;
        case Event::try_again:
          // Second half of "Try again": the navigation is refused first, and the load starts only
          // here, once that decision is over. cancel_retry comes along only if a retry is
          // scheduled, so the second press in that case brings the load alone.
          actions = session.try_again_due();
          break;
        case Event::navigate: {
          // The program's page may load only when the session has just asked for it; the same
          // address at another time is refused and taken as "Try again". The button's address is
          // always refused, and it brings no action if an attempt is already asked for or the page
          // is back.
          auto decision = session.decide(event.uri);
          EXPECT_EQ(decision.allowed, step.allowed);
          actions = std::move(decision.actions);
          break;
        }
        case Event::wait:
          // Time passing calls nothing in the session; a retry that falls due is an event of its
          // own.
          clock += seconds(event.seconds);
          break;
      }
      EXPECT_EQ(actions, step.expected);
    }
  }
}

TEST(PageOrBlank, ThePageTheViewNamesOrAboutBlank) {
  // A missing, empty or unparsable address becomes about:blank, so the caller has a valid URL in
  // every case.
  const std::pair<const char*, const char*> table[] = {
      {nullptr, "about:blank"},
      {"", "about:blank"},
      {"not a url", "about:blank"},
      {"https://corvane.test/app", "https://corvane.test/app"},
      {"corvane-app://localhost/unavailable.html", "corvane-app://localhost/unavailable.html"},
  };
  for (const auto& [uri, page] : table) {
    EXPECT_EQ(page_or_blank(uri).href(), page) << (uri != nullptr ? uri : "(none)");
  }
}

TEST(DevRetrySchedule, AWholeNumberOfSecondsOrTheUsualBackOff) {
  // Accepts 1 to 86400 seconds, which is one day. `3x` is refused whole and not read as 3, and the
  // twenty-digit number, too large for 64 bits, must not wrap round into the range.
  const std::pair<const char*, std::optional<seconds>> table[] = {
      {nullptr, {}},
      {"", {}},
      {"abc", {}},
      {"0", {}},
      {"-5", {}},
      {"3x", {}},
      {"86401", {}},
      {"99999999999999999999", {}},
      {"1", seconds(1)},
      {"600", seconds(600)},
      {"86400", seconds(86400)},
  };
  for (const auto& [value, wait] : table) {
    const RetrySchedule schedule = dev_retry_schedule(value);
    const RetrySchedule expected = wait ? RetrySchedule::every(*wait) : RetrySchedule{};
    // Both fields are compared, because a fixed wait needs the longest delay set along with the
    // first; otherwise the back-off would still grow.
    EXPECT_EQ(schedule.first, expected.first) << (value != nullptr ? value : "(unset)");
    EXPECT_EQ(schedule.longest, expected.longest) << (value != nullptr ? value : "(unset)");
  }
}

}  // namespace
}  // namespace corvane::shell
