// The window's end of the script bridge: each call that the program's web-process module
// posts from the page goes to the program's handler and is answered once; the program's
// scripts go the other way, run by the module in the page. The module also tells of each
// click of the user's, with whether it landed in the top frame.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "corvane/shell/bridge.h"
#include "corvane/shell/window.h"

namespace corvane::shell::gtk {

class BridgeEndpoint {
 public:
  // Takes every call that reaches the window's script bridge to its answer, given at once
  // or later through the reply.
  using Handler =
      std::function<void(const CallSource& source, const CommandCall& call, CommandReply reply)>;

  // Calls from `view`'s page go to `handler` (none refuses them all) as calls of `window`.
  BridgeEndpoint(WebKitWebView* view, Window& window, Handler handler);
  // Replies still under way answer nothing after this.
  ~BridgeEndpoint();
  BridgeEndpoint(const BridgeEndpoint&) = delete;
  BridgeEndpoint& operator=(const BridgeEndpoint&) = delete;

  // Runs `script` in the top frame's page (see bridge_module.h for why not the web view's
  // own evaluation).
  void run_script(const std::string& script);
  // Whether the user's last click in the page (as the module tells it, before the click
  // has any effect) landed in the top frame.
  bool last_click_in_top_frame() const { return last_click_in_top_frame_; }

 private:
  static gboolean on_message(WebKitWebView*, WebKitUserMessage*, gpointer);
  void take_call(WebKitUserMessage* message);

  WebKitWebView* view_;
  Window& window_;
  Handler handler_;
  bool last_click_in_top_frame_ = false;
  // Held by the endpoint alone; the replies of calls still under way look at it.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace corvane::shell::gtk
