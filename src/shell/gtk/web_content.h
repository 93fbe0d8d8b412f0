// The program's web content, made when the first window asks for it rather than at
// start-up: the web context (its web processes confined wherever the system can confine
// them), its bridge module and program origin, and the downloads its pages start, each
// let through or cancelled by the window whose page started it.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/config/app_config.h"
#include "corvane/result.h"
#include "corvane/shell/app.h"
#include "downloads.h"
#include "web_context.h"

namespace corvane::shell::gtk {

class WebContent {
 public:
  // Whether the page in `view` may download `uri` (nullptr when WebKit names none).
  using DownloadRule = std::function<bool(WebKitWebView* view, const char* uri)>;
  // Why web content would run unconfined, if it would: asked once, when the context is
  // made.
  using ConfinementRule = std::function<Status()>;

  // `context` outlives this; the downloads' notifications go through `application`.
  WebContent(const config::AppContext& context, GApplication* application, UrlOpener open,
             ConfinementRule confinement, DownloadRule downloads);
  ~WebContent();
  WebContent(const WebContent&) = delete;
  WebContent& operator=(const WebContent&) = delete;

  // The web context, made at the first call (`incognito` then decides whether it keeps
  // website data).
  Result<WebContext*> context(bool incognito);
  // Drops the downloads and the context: their processes may end.
  void end();

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

  const config::AppContext& app_context_;
  GApplication* application_;
  UrlOpener open_;
  ConfinementRule confinement_;
  DownloadRule allows_download_;
  std::unique_ptr<WebContext> web_;
  std::unique_ptr<Downloads> downloads_;
};

}  // namespace corvane::shell::gtk
