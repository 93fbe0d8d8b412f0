// The web context shared by the application's web views: website data (cookies in SQLite,
// storage, caches) kept under the user's data and cache folders for the application
// identifier, and, in the stand-in build only, trust in the development CA.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <set>
#include <string>

#include "corvane/config/app_config.h"
#include "corvane/result.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {

class WebContext {
 public:
  // `dev_ca_pem` empty: only the system's trust store counts (the release build).
  // `confined`: the web processes run in WebKit's sandbox, which shows them only what
  // WebKit and this context add to it.
  static Result<WebContext> create(const std::string& identifier, bool ephemeral,
                                   const std::string& dev_ca_pem, bool confined);

  WebKitWebContext* get() const { return context_.get(); }

  // Registers the program origin's scheme, as secure, answered by program_origin::serve for
  // `config`, which must outlive the context.
  void register_program_origin(const config::AppConfig& config);

  // Has WebKit load the bridge's module from the bundle's `resources` into every web
  // process of the context, with the page-side object it installs (see bridge_module.h).
  // Fails when the bundle lacks the module: the pages would have no bridge.
  Status load_bridge_module(const std::filesystem::path& resources);

  // For a main-frame load that failed on TLS: when the presented certificate verifies
  // against the development CA for the host, trusts it for that host (and for the other
  // host names it is valid for) and returns true, so the caller loads the URL again.
  bool trust_dev_certificate(const std::string& host, guint16 port, GTlsCertificate* certificate);
  // The same for the failing address of a view's load (its host, and its port or the
  // scheme's): true when the view is to load the address again. Every view of the context
  // answers its TLS failures through this.
  bool trust_dev_certificate_for(const char* failing_uri, GTlsCertificate* certificate);

 private:
  GObjectPtr<WebKitWebContext> context_;
  GTlsCertificate* dev_ca();

  std::string dev_ca_pem_;
  GObjectPtr<GTlsCertificate> dev_ca_;
  std::set<std::string> trusted_hosts_;
};

}  // namespace corvane::shell::gtk
