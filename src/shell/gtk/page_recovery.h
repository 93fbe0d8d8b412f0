// The main window's answer to a page it cannot show. When a load of the main frame fails
// for a reason worth telling (the service unreachable, its certificate untrusted), the
// window shows the program's own page from the program origin, and goes back to the page
// the user was trying to reach on its own: when the system reports a network change, on a
// timer that backs off from a few seconds to a minute, and at once on "Try again". When
// the page's web process ends, the window reloads the page; if it ends again within a
// minute of that, the program's page says the page stopped working. A load that WebKit
// stops after its commit (a server's redirect to data: or about:, which WebKit refuses
// once the redirect's empty answer has replaced the page) leaves the window nothing to
// show: the window goes back to the page it had, or shows the program's page when it
// had none.
//
// Showing the program's page is the shell's own act: its load carries a one-time token
// and is let through without the navigation handler. Any other navigation to the page is
// never shown, and every navigation started from the page goes to the handler as usual.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "corvane/shell/page_recovery.h"

namespace corvane::shell::gtk {

// The domain of a failed load's error as the decision tells domains apart.
LoadErrorDomain load_error_domain(GQuark quark);

class PageRecovery {
 public:
  // `start_url` is the page the window opens, reloaded after an end of the web process
  // that came before any page.
  PageRecovery(WebKitWebView* view, std::string start_url);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // For a navigation about to happen in the web view: whether it may go ahead when it is
  // an address of the program's page, or nullopt for any other address (the window's
  // navigation handler decides those).
  std::optional<bool> decide(const char* uri);

  // Whether the main frame's load under way failed and the program's page loads in its
  // place (so that the failed load's end shows nothing of its own).
  bool replaces_failed_load() const { return replaces_failed_load_; }

  // Whether the window has shown any page yet (a load of it has been committed).
  bool shown_any() const { return shown_any_; }

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static void on_network_changed(GNetworkMonitor*, gboolean, gpointer);
  static gboolean on_retry_due(gpointer);
  static gboolean on_try_again_asked(gpointer);

  void show(FailureReason reason);
  // After a load stopped past its commit: whether the window went back to its page.
  bool go_back_to_page_it_had();
  // The view's address when it is one of the web, otherwise the start page.
  std::string web_page_shown() const;
  void try_again();
  void schedule_retry();
  void cancel_retry();

  WebKitWebView* view_;
  std::string start_url_;
  GNetworkMonitor* monitor_;  // the system's, not owned
  // The page the user was trying to reach while the program's page stands in for it.
  std::string target_;
  // The reason of the program's page while it is the window's page.
  std::optional<FailureReason> showing_;
  FailureReason pending_reason_ = FailureReason::failed;
  std::string pending_page_;  // the program's page as the shell asked for it, until let through
  unsigned failures_ = 0;     // failed loads of the target in a row
  bool replaces_failed_load_ = false;
  bool shown_any_ = false;  // a page has been committed in the window
  // The last page that finished loading whole (or that it moved to within itself), never
  // the program's page: the one a load stopped past its commit goes back to.
  std::string page_it_had_;
  bool committed_ = false;    // the load under way has replaced the page
  bool load_failed_ = false;  // the load under way has failed
  bool going_back_ = false;   // the load under way is the window going back to its page
  guint retry_source_ = 0;
  guint try_again_source_ = 0;
  ProcessEndRecovery process_ends_;
};

}  // namespace corvane::shell::gtk
