#include "navigation_gate.h"

#include <utility>

#include "corvane/shell/gtk/core/page_recovery.h"
#include "corvane/shell/gtk/core/page_session.h"

namespace corvane::shell::gtk {

NavigationGate::NavigationGate(WebKitWebView* view, NavigationHandler handler, OwnPageRule own_page,
                               ClickRule clicked_in_top_frame)
    : view_(view),
      handler_(std::move(handler)),
      own_page_(std::move(own_page)),
      clicked_in_top_frame_(std::move(clicked_in_top_frame)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

NavigationGate::~NavigationGate() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool NavigationGate::decide(const char* uri, NavigationKind kind, RequestFacts facts) {
  auto url = url::parse(uri != nullptr ? uri : "");
  // WebKit hands over URLs it has parsed itself; one our parser rejects cannot be judged,
  // so it is refused without handing it anywhere.
  if (!url) return !handler_;
  return decide(*url, kind, facts);
}

bool NavigationGate::decide(const url::Url& url, NavigationKind kind, RequestFacts facts) {
  if (!handler_) return true;
  const url::Url page = page_or_blank(webkit_web_view_get_uri(view_));
  return handler_(
      NavigationRequest{url, kind, page, facts.frame, facts.user_click, facts.redirect});
}

// WebKit does not say which frame a navigation is for; the user's click does, when one
// started it: the module reports each click, with its frame, before the click has any
// effect. A request for a new window is a top-level one, whichever frame asked.
NavigationGate::RequestFacts NavigationGate::facts_of(WebKitNavigationAction* action,
                                                      bool new_window) const {
  RequestFacts facts;
  facts.redirect = webkit_navigation_action_is_redirect(action);
  facts.user_click = !facts.redirect && webkit_navigation_action_is_user_gesture(action) &&
                     clicked_in_top_frame_();
  facts.frame = new_window || facts.user_click ? NavigationFrame::top : NavigationFrame::unknown;
  return facts;
}

// Every navigation action is judged, sub-frames included. Requests for a new window go to
// the handler as such; WebKit is always told no.
gboolean NavigationGate::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<NavigationGate*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return self->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const char* uri = webkit_uri_request_get_uri(request);
  // The program's page for a page it cannot show is the shell's business, not the
  // handler's (which shows only the service's pages).
  const std::optional<bool> own = self->own_page_(uri);
  const bool allowed =
      own ? *own
          : self->decide(uri, new_window ? NavigationKind::new_window : NavigationKind::show,
                         self->facts_of(action, new_window));
  if (allowed && !new_window) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open asks for a new web view rather than a policy decision: the handler judges it
// as a new window, and WebKit gets none.
GtkWidget* NavigationGate::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer data) {
  auto* self = static_cast<NavigationGate*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  (void)self->decide(webkit_uri_request_get_uri(request), NavigationKind::new_window,
                     self->facts_of(action, true));
  return nullptr;
}

// A load reaches its response only after its navigation was let through. WebKit asks
// nothing between the navigation of a link with the download attribute and its download,
// so the handler lets the page's own files (blob:, data:) through at the navigation; here
// a load of one that would be shown (not downloaded) is refused. The response is the one
// request whose frame WebKit names. Whatever the handler allows gets WebKit's default:
// shown when it can be, downloaded otherwise.
gboolean NavigationGate::decide_response(WebKitResponsePolicyDecision* decision) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  auto url = url::parse(uri != nullptr ? uri : "");
  const RequestFacts facts{webkit_response_policy_decision_is_main_frame_main_resource(decision)
                               ? NavigationFrame::top
                               : NavigationFrame::sub,
                           false, false};
  // Parsed once here: an address the parser rejects is refused, as at its navigation.
  const bool allowed = url ? failure_page_request(*url) != FailurePageRequest::none ||
                                 decide(*url, NavigationKind::response, facts)
                           : !handler_;
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

}  // namespace corvane::shell::gtk
