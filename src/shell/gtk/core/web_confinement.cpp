/*
 * Finds out whether bubblewrap can create its namespaces here by running it once around /bin/true.
 * The trial runs on a thread of its own, so start returns while it is still going; the first call
 * of result waits for it and keeps the answer for later calls. A failure carries one sentence that
 * says which step went wrong.
 */
#include "corvane/shell/gtk/core/web_confinement.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "corvane/child_process.h"

namespace corvane::shell {
namespace {

// Long enough for a slow machine; bubblewrap that hangs longer is as good as broken.
constexpr std::chrono::milliseconds kTimeLimit{5000};

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  // The caller puts its own words in front, so the program's prefix goes: "bwrap: No permissions"
  // followed by more lines becomes "No permissions". Text without a line break is taken whole.
  constexpr std::string_view kPrefix = "bwrap: ";
  if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
  return line;
}

// The namespaces a confined web process gets, around a program that only ends.
Status try_bubblewrap(const std::string& bubblewrap, const std::string& dbus_proxy) {
  if (::access(bubblewrap.c_str(), X_OK) != 0) {
    return make_error("bubblewrap (" + bubblewrap + ") is not installed");
  }
  // The proxy is only looked for, not run: the trial below starts bubblewrap alone.
  if (::access(dbus_proxy.c_str(), X_OK) != 0) {
    return make_error("xdg-dbus-proxy (" + dbus_proxy + ") is not installed");
  }
  ChildOptions options;
  options.standard_error = ChildOutput::capture;
  options.capture_limit = 4096;
  options.time_limit = kTimeLimit;
  auto outcome = run_child({bubblewrap, "--unshare-all", "--die-with-parent", "--new-session",
                            "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "/bin/true"},
                           options);
  if (!outcome) return make_error("bubblewrap cannot be started: " + outcome.error().message);
  if (outcome->succeeded()) return {};
  const std::string said = first_line(outcome->standard_error.bytes);
  if (!said.empty()) return make_error("bubblewrap cannot create its namespaces: " + said);
  // A run that failed without a word on standard error is described by its outcome instead;
  // success has already returned above.
  return make_error(require_success(*outcome, "bubblewrap").error().message);
}

}  // namespace

ConfinementCheck ConfinementCheck::start(std::string bubblewrap, std::string dbus_proxy) {
  ConfinementCheck check;
  // The thread works on its own copies of the paths, as the caller's strings may be gone before it
  // reads them.
  check.outcome_ = std::async(std::launch::async, [bubblewrap = std::move(bubblewrap),
                                                   dbus_proxy = std::move(dbus_proxy)] {
                     return try_bubblewrap(bubblewrap, dbus_proxy);
                   }).share();
  return check;
}

const Status& ConfinementCheck::result() {
  if (!answered_) {
    // A check that was not made by start has no future to wait for, and get() may not be called on
    // it; it answers with an error.
    answer_ = outcome_.valid() ? outcome_.get() : make_error("the confinement was not checked");
    answered_ = true;
  }
  return answer_;
}

}  // namespace corvane::shell
