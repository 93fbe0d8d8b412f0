// The web sign-in of the GTK shell: a modal window over the anchor window with a web view
// of its own, related to the anchor's view (so cookies and storage are the main view's,
// not ephemeral). A navigation to the callback scheme completes it with that URL;
// closing the window (its close button or Escape), or cancel(), completes it as cancelled; a failed
// page load completes it with the load error's text.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "corvane/shell/web_auth_session.h"

namespace corvane::shell::gtk {

class WebContext;

// The code load failures are reported with; never the cancellation code.
inline constexpr long kSignInLoadFailedCode = 0;

class SignInWindow final : public WebAuthSession {
 public:
  // `anchor`, `anchor_view` and `web` must outlive the open sign-in; when the anchor window is
  // destroyed first, the sign-in closes and its completion is dropped (there is no page left).
  SignInWindow(GtkWindow* anchor, WebKitWebView* anchor_view, WebContext& web, std::string url,
               std::string callback_scheme, WebAuthCompletion completion);
  ~SignInWindow() override;
  SignInWindow(const SignInWindow&) = delete;
  SignInWindow& operator=(const SignInWindow&) = delete;

  bool start() override;
  void cancel() override;

 private:
  struct State;
  // Shared so that a completion that destroys this object cannot free the state while a
  // signal handler still runs on it.
  std::shared_ptr<State> state_;
};

}  // namespace corvane::shell::gtk
