// The main window's page life on WebKitGTK: the view's load, process and TLS signals and
// the system's network changes go to the page's session (corvane/shell/gtk/core/page_session.h),
// and its actions come back as loads, reloads and timers of the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "corvane/shell/gtk/core/page_session.h"

namespace corvane::shell::gtk {

class WebContext;

// The domain of a failed load's error as the decision tells domains apart.
LoadErrorDomain load_error_domain(GQuark quark);

class PageLife {
 public:
  struct Hooks {
    // Whether the navigation handler says that a failed load's address was one the window
    // never shows (it handed the address elsewhere).
    std::function<bool(const char* failing_uri)> taken_elsewhere;
    // Told each phase of the main frame's page loads, with the page the view shows.
    std::function<void(const url::Url& page, PageLoadPhase phase)> told;
  };

  // Connects to `view`, which outlives this. `start_url` is the page the window opens.
  PageLife(WebKitWebView* view, WebContext& web, std::string start_url, RetrySchedule schedule,
           Hooks hooks);
  ~PageLife();
  PageLife(const PageLife&) = delete;
  PageLife& operator=(const PageLife&) = delete;

  // For a navigation about to happen in the view: whether it may go ahead when it is an
  // address of the program's page, or nullopt for any other address (the window's
  // navigation handler decides those).
  std::optional<bool> decide(const char* uri);

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static gboolean on_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static void on_network_changed(GNetworkMonitor*, gboolean, gpointer);
  static gboolean on_retry_due(gpointer);
  static gboolean on_try_again_due(gpointer);

  std::string view_uri() const;
  void run(const PageActions& actions);
  void cancel_retry();

  WebKitWebView* view_;
  WebContext& web_;
  Hooks hooks_;
  GNetworkMonitor* monitor_;  // the system's, not owned
  PageSession session_;
  guint retry_source_ = 0;
  guint try_again_source_ = 0;
};

}  // namespace corvane::shell::gtk
