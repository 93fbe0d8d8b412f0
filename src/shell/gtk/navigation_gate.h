// Which requests of a window's page go ahead: every navigation (sub-frames included), each
// request for a new window and each response is put to the program's navigation handler,
// with what the web view tells of it and the page shown now. The shell itself never opens
// a second window.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "corvane/shell/window.h"
#include "corvane/url/url.h"

namespace corvane::shell::gtk {

class NavigationGate {
 public:
  // What the web view tells of a request beside its URL and kind.
  struct RequestFacts {
    NavigationFrame frame = NavigationFrame::unknown;
    bool user_click = false;
    bool redirect = false;
  };
  // The answer for a request of the program's own page for a page it cannot show, or
  // nothing for any other request.
  using OwnPageRule = std::function<std::optional<bool>(const char* uri)>;
  // Whether the user's last click in the page landed in the top frame.
  using ClickRule = std::function<bool()>;

  // Without a handler, everything goes ahead.
  NavigationGate(WebKitWebView* view, NavigationHandler handler, OwnPageRule own_page,
                 ClickRule clicked_in_top_frame);
  ~NavigationGate();
  NavigationGate(const NavigationGate&) = delete;
  NavigationGate& operator=(const NavigationGate&) = delete;

  // Asks the navigation handler about `uri`, with the page the view shows now.
  bool decide(const char* uri, NavigationKind kind, RequestFacts facts);
  bool decide(const url::Url& url, NavigationKind kind, RequestFacts facts);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  RequestFacts facts_of(WebKitNavigationAction* action, bool new_window) const;
  gboolean decide_response(WebKitResponsePolicyDecision* decision);

  WebKitWebView* view_;
  NavigationHandler handler_;
  OwnPageRule own_page_;
  ClickRule clicked_in_top_frame_;
};

}  // namespace corvane::shell::gtk
