// The main window's page from load to load: which page is shown, which load counts, and
// what the window does when it cannot show its page. It takes the page's events as the
// web view reports them and returns what the window is to do; the GTK backend maps its
// signals in and the actions out (src/shell/gtk/page_life.*), and nothing here needs a
// display.
//
// When a load of the main frame fails for a reason worth telling (the service unreachable,
// its certificate untrusted), the window shows the program's own page from the program
// origin, and goes back to the page the user was trying to reach on its own: when the
// system reports a network change, on a timer that backs off from a few seconds to a
// minute, and at once on "Try again". When the page's web process ends, the window
// reloads the page; if it ends again within a minute of that, the program's page says the
// page stopped working. A load that WebKit stops after its commit (a server's redirect to
// data: or about:, which WebKit refuses once the redirect's empty answer has replaced the
// page) leaves the window nothing to show: the window goes back to the page it had, or
// shows the program's page when it had none.
//
// Showing the program's page is the shell's own act: its load carries a one-time token
// and is let through without the navigation handler. Any other navigation to the page is
// never shown, and every navigation started from the page goes to the handler as usual.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shell/gtk/core/page_recovery.h"
#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::shell {

// The page a window shows, as its web view names it (nullptr or "" before the first), or
// about:blank when it names none that parses.
url::Url page_or_blank(const char* uri);

// One thing the window is to do, in the order given.
struct PageAction {
  enum class Kind {
    load,            // load `url` in the view
    show_own_page,   // load the program's page, at `url` (with its one-time token)
    reload,          // reload the page the view shows
    schedule_retry,  // the automatic attempt after `delay`, in place of any scheduled one
    cancel_retry,    // no automatic attempt is due any more
    try_again_soon,  // "Try again" once the navigation being decided is over
    tell,            // tell the program of the main frame's page load: `phase`
  };
  Kind kind;
  std::string url;
  std::chrono::seconds delay{0};
  PageLoadPhase phase = PageLoadPhase::started;

  static PageAction load(std::string url) { return {Kind::load, std::move(url), {}, {}}; }
  static PageAction show_own_page(std::string url) {
    return {Kind::show_own_page, std::move(url), {}, {}};
  }
  static PageAction reload() { return {Kind::reload, {}, {}, {}}; }
  static PageAction schedule_retry(std::chrono::seconds delay) {
    return {Kind::schedule_retry, {}, delay, {}};
  }
  static PageAction cancel_retry() { return {Kind::cancel_retry, {}, {}, {}}; }
  static PageAction try_again_soon() { return {Kind::try_again_soon, {}, {}, {}}; }
  static PageAction tell(PageLoadPhase phase) { return {Kind::tell, {}, {}, phase}; }

  bool operator==(const PageAction&) const = default;
};
using PageActions = std::vector<PageAction>;

// A failed load of the main frame, as the web view reports it.
struct FailedLoad {
  std::string failing_uri;
  std::optional<LoadError> error;  // nullopt: the view gave no error
  // The page the view names as the load fails.
  std::string shown_uri;
};

class PageSession {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using MakeToken = std::function<std::string()>;

  // `start_url` is the page the window opens, reloaded after an end of the web process
  // that came before any page. `now` is the clock, `make_token` gives each showing of the
  // program's page an address nobody else can guess.
  PageSession(std::string start_url, RetrySchedule schedule, Now now, MakeToken make_token);

  PageActions load_started();
  PageActions load_committed(std::string_view uri);
  // `taken_elsewhere` asks the navigation handler whether the failing address was one the
  // window never shows (it handed it elsewhere); asked only where that matters, at most
  // once.
  PageActions load_failed(const FailedLoad& failed, const std::function<bool()>& taken_elsewhere);
  PageActions load_finished(std::string_view uri);
  // The view's address changed; `loading` says whether a load is under way.
  void uri_changed(std::string_view uri, bool loading);
  // The page's web process ended; `requested` when the program asked for it. `uri` is the
  // address the view names.
  PageActions process_ended(bool requested, std::string_view uri);
  // A load failed on TLS and the development CA vouches for the certificate: the address
  // is loaded again, now trusted.
  PageActions certificate_trusted(std::string_view failing_uri);
  PageActions network_changed(bool loading);
  PageActions retry_due();
  // The "Try again" asked for during a navigation's decision (try_again_soon) is due.
  PageActions try_again_due();

  // For a navigation about to happen in the view: whether it may go ahead when it is an
  // address of the program's page, or nullopt for any other address (the window's
  // navigation handler decides those).
  struct Decision {
    std::optional<bool> allowed;
    PageActions actions;
  };
  Decision decide(std::string_view uri);

 private:
  void show(FailureReason reason, PageActions& out);
  void try_again(PageActions& out);
  void schedule_retry(PageActions& out);
  void cancel_retry(PageActions& out);
  bool is_own_page(std::string_view uri) const;

  std::string start_url_;
  RetrySchedule schedule_;
  Now now_;
  MakeToken make_token_;
  // The page the user was trying to reach while the program's page stands in for it.
  std::string target_;
  // The reason of the program's page while it is the window's page.
  std::optional<FailureReason> showing_;
  FailureReason pending_reason_ = FailureReason::failed;
  std::string pending_page_;  // the program's page as the shell asked for it, until let through
  unsigned failures_ = 0;     // failed loads of the target in a row
  // The load under way failed and another one loads in its place (the program's page, the
  // page again once its certificate is trusted, the page the window had): its end is not
  // the program's business.
  bool replaces_failed_load_ = false;
  bool reloading_trusted_ = false;
  bool shown_any_ = false;  // a page has been committed in the window
  // The last page that finished loading whole (or that it moved to within itself), never
  // the program's page: the one a load stopped past its commit goes back to.
  std::string page_it_had_;
  bool committed_ = false;    // the load under way has replaced the page
  bool load_failed_ = false;  // the load under way has failed
  bool going_back_ = false;   // the load under way is the window going back to its page
  bool retry_scheduled_ = false;
  bool try_again_asked_ = false;
  ProcessEndRecovery process_ends_;
};

}  // namespace corvane::shell
