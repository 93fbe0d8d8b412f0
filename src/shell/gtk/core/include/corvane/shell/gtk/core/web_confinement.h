// Whether the web view's content processes can run confined here. WebKit confines them
// with bubblewrap (and filters their session bus through xdg-dbus-proxy); where bubblewrap
// cannot create its namespaces (unprivileged user namespaces switched off, say), a web
// process it was asked to confine would never start and the window would stay blank. So
// bubblewrap is tried once, the way WebKit will use it, before the first web process; the
// try runs on a thread of its own beside the rest of start-up.
#pragma once

#include <future>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::shell {

// The tools WebKit's confinement runs, at the paths WebKit was built with.
inline constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";
inline constexpr const char* kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";

class ConfinementCheck {
 public:
  // Starts the check with the given tools (the defaults outside tests).
  static ConfinementCheck start(std::string bubblewrap = kBubblewrapPath,
                                std::string dbus_proxy = kDbusProxyPath);

  // Waits for the check, once: ok when web content can be confined; otherwise why not
  // ("bubblewrap cannot create its namespaces: …"). Later calls give the same answer.
  const Status& result();

 private:
  std::shared_future<Status> outcome_;
  Status answer_;
  bool answered_ = false;
};

}  // namespace corvane::shell
